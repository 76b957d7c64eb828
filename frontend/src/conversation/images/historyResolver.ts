// Resolving an image reference the loaded transcript does not know: page through the session's
// history (100 messages a page), rebuild scopes from the pages and their tool records, and
// answer each waiting query as soon as it resolves or nothing more can be loaded.
import { isRecord, list, nonEmptyText, type Payload } from "../session/engineEvent";
import { convertPart, type SessionMessage } from "../session/records";
import { historyTools } from "../session/sync/historyTools";
import { parseViewFrame } from "../session/view/frame";
import { buildImageScopes, findScopedImage, type ImageDescriptor, type ToolImages } from "./scopes";

export const HISTORY_DISPOSED = "image.history_disposed";

export interface ImageHistoryResolverOptions {
  fetchPage(cursor: string | null, signal: AbortSignal): Promise<unknown>;
  workspace(): string | null | undefined;
}

export interface ImageHistoryResolver {
  resolve(messageId: string, partId: string | undefined, href: string): Promise<ImageDescriptor | null>;
  dispose(): void;
}

interface Query {
  messageId: string;
  partId: string | undefined;
  href: string;
  promise: Promise<ImageDescriptor | null>;
  answer(image: ImageDescriptor | null): void;
  fail(error: unknown): void;
}

function pageMessages(page: Payload): SessionMessage[] {
  const frame = parseViewFrame(page.view);
  const raw = frame && "items" in frame ? frame.items.map((item) => item.message) : list(page.messages).filter(isRecord);
  return raw
    .filter((message) => nonEmptyText(message.id) !== undefined)
    .map((message) => ({
      id: message.id as string,
      role: nonEmptyText(message.role) ?? "assistant",
      createdAt: 0,
      parts: list(message.parts).map(convertPart).filter((part) => part !== null),
      ...(message.developer === true ? { developer: true } : {}),
    }));
}

function viewKeyOf(page: Payload): string | null {
  const frame = parseViewFrame(page.view);
  return frame ? `${frame.boot}/${frame.epoch}` : null;
}

const isStaleCursor = (error: unknown) => String((error as { code?: unknown } | null)?.code ?? "").includes("stale_cursor");

export function createImageHistoryResolver(options: ImageHistoryResolverOptions): ImageHistoryResolver {
  const waiting = new Map<string, Query>();
  const controller = new AbortController();
  let messages: SessionMessage[] = [];
  let tools = new Map<string, ToolImages>();
  let cursor: string | null = null;
  let started = false;
  let tried = new Set<string>();
  let viewKey: string | null = null;
  let restarted = false;
  let running = false;
  let disposed = false;

  function reset(): void {
    messages = [];
    tools = new Map();
    cursor = null;
    started = false;
    tried = new Set();
  }

  function settleResolved(): void {
    const scopes = buildImageScopes(messages, (id) => tools.get(id));
    for (const [key, query] of waiting) {
      const image = findScopedImage(scopes.scopeOf(query.messageId, query.partId), query.href, options.workspace());
      if (image) {
        waiting.delete(key);
        query.answer(image);
      }
    }
  }

  function exhausted(): boolean {
    if (!started) return false;
    if (cursor === null || tried.has(cursor)) return true;
    const loaded = new Set(messages.map((message) => message.id));
    return [...waiting.values()].every((query) => loaded.has(query.messageId));
  }

  function answerAll(image: null): void {
    for (const query of waiting.values()) query.answer(image);
    waiting.clear();
  }

  function failAll(error: unknown): void {
    for (const query of waiting.values()) query.fail(error);
    waiting.clear();
  }

  async function pump(): Promise<void> {
    if (running) return;
    running = true;
    try {
      while (waiting.size > 0 && !disposed) {
        if (exhausted()) return answerAll(null);
        const asked = started ? cursor : null;
        if (asked !== null) tried.add(asked);
        let page: unknown;
        try {
          page = await options.fetchPage(asked, controller.signal);
        } catch (error) {
          if (disposed) return;
          if (isStaleCursor(error) && !restarted) {
            restarted = true;
            reset();
            continue;
          }
          return failAll(error);
        }
        if (disposed) return;
        const record = isRecord(page) ? page : {};
        const key = viewKeyOf(record);
        if (key !== null && viewKey !== null && key !== viewKey) reset();
        if (key !== null) viewKey = key;
        started = true;
        const known = new Set(messages.map((message) => message.id));
        messages = [...pageMessages(record).filter((message) => !known.has(message.id)), ...messages];
        for (const tool of historyTools(record.tools)) tools.set(tool.toolCallId, tool);
        cursor = nonEmptyText(record.nextCursor) ?? null;
        settleResolved();
      }
    } finally {
      running = false;
    }
  }

  return {
    resolve(messageId, partId, href) {
      if (disposed) return Promise.reject(new Error(HISTORY_DISPOSED));
      const key = `${messageId}\u0000${partId ?? ""}\u0000${href}`;
      const existing = waiting.get(key);
      if (existing) return existing.promise;
      let answer!: Query["answer"];
      let fail!: Query["fail"];
      const promise = new Promise<ImageDescriptor | null>((resolve, reject) => {
        answer = resolve;
        fail = reject;
      });
      waiting.set(key, { messageId, partId, href, promise, answer, fail });
      if (started) settleResolved();
      void pump();
      return promise;
    },
    dispose() {
      disposed = true;
      controller.abort();
      failAll(new Error(HISTORY_DISPOSED));
    },
  };
}
