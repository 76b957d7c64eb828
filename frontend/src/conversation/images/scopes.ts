// Image scopes: for each point of the transcript, the images known up to there (message images
// and attachments, tool images) and the tool calls whose images may still come. A Markdown
// reference resolves against the scope of the place it is written.
import type { EngineFileDescriptor } from "../engineEvents";
import { isValidImage, type MessagePart, type SessionMessage } from "../session/records";
import { normaliseImageReference } from "./imagePaths";

/** An image the transcript knows (valid as the store checks it). */
export type ImageDescriptor = EngineFileDescriptor;

export type ImageSource = { image: ImageDescriptor; occurrenceId: string } | { pendingTool: string };

export interface ImageScope {
  /** Shared with later scopes; this scope sees the first `count`. */
  sources: readonly ImageSource[];
  count: number;
  key: string;
}

export interface ToolImages {
  status: string;
  images?: unknown[];
}

const scopeKey = (messageId: string, partId?: string) => (partId === undefined ? messageId : `${messageId}\u0000${partId}`);

function partImage(part: MessagePart): ImageDescriptor | null {
  if (part.kind !== "image" && part.kind !== "attachment") return null;
  return isValidImage(part.attachment) ? (part.attachment as ImageDescriptor) : null;
}

export interface ImageScopes {
  scopeOf(messageId: string, partId?: string): ImageScope | null;
}

/** Scopes over the messages in transcript order (developer messages skipped). */
export function buildImageScopes(messages: Iterable<SessionMessage>, tools: (toolCallId: string) => ToolImages | undefined): ImageScopes {
  const sources: ImageSource[] = [];
  const scopes = new Map<string, ImageScope>();
  let key = "";
  const add = (source: ImageSource) => {
    sources.push(source);
    key += "image" in source ? `|${source.occurrenceId}` : `|?${source.pendingTool}`;
  };
  const record = (id: string) => scopes.set(id, { sources, count: sources.length, key });

  for (const message of messages) {
    if (message.developer || message.role === "developer") continue;
    for (const part of message.parts) {
      const image = partImage(part);
      if (image) add({ image, occurrenceId: `${message.id}/${part.id}` });
    }
    record(scopeKey(message.id));
    for (const part of message.parts) {
      record(scopeKey(message.id, part.id));
      if (part.kind !== "tool") continue;
      const tool = tools(part.toolCallId);
      const images = (tool?.images ?? []).filter(isValidImage) as ImageDescriptor[];
      images.forEach((image, index) => add({ image, occurrenceId: `${message.id}/${part.toolCallId}/${index}` }));
      if (images.length === 0 && tool?.status !== "success") add({ pendingTool: part.toolCallId });
    }
  }
  return { scopeOf: (messageId, partId) => scopes.get(scopeKey(messageId, partId)) ?? null };
}

/** The image a local reference names within a scope, or null. Paths match first, newest first;
 * then the images' source paths, newest first, stopping at a tool that may still produce one. */
export function findScopedImage(scope: ImageScope | null, href: string, workspace?: string | null): ImageDescriptor | null {
  if (!scope) return null;
  const wanted = normaliseImageReference(href, workspace);
  if (!wanted) return null;
  const { sources, count } = scope;
  for (let index = count - 1; index >= 0; index--) {
    const source = sources[index]!;
    if ("image" in source && normaliseImageReference(source.image.path, workspace) === wanted) return source.image;
  }
  for (let index = count - 1; index >= 0; index--) {
    const source = sources[index]!;
    if (!("image" in source)) return null;
    const from = source.image.sourcePath;
    if (typeof from === "string" && normaliseImageReference(from, workspace) === wanted) return source.image;
  }
  return null;
}
