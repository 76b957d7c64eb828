// The composer's draft: one local-storage value per draft key holding the unsent text and
// attachments. Reading filters out anything an older build or a hand edit left that the composer
// cannot use; writing drops the largest attachments first when the value is too large for the
// storage, so the text always survives.
import { readStoredJson, removeStoredKey, writeStoredString } from "../../../foundation/bridge/storage";
import { ASSET_ID, MAX_ATTACHMENTS, STAGING_REF } from "../../../foundation/attachments";
import type { PromptAttachment } from "../../attachments/types";

export const DRAFT_PREFIX = "zuvi:agent-draft:";
/** Drafts longer than this are shrunk before they are written. */
export const MAX_DRAFT_CHARS = 4_000_000;

export interface ComposerDraft {
  v: 1;
  text: string;
  attachments: PromptAttachment[];
  updatedAt: number;
}

export interface DraftContent {
  text: string;
  attachments: PromptAttachment[];
}

export const homeDraftKey = (workspaceLabel: string) => `${DRAFT_PREFIX}home:${workspaceLabel}`;
export const sessionDraftKey = (sessionId: string) => `${DRAFT_PREFIX}session:${sessionId}`;

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** An absolute POSIX path; a Windows path written by an older build does not count. */
const isSourcePath = (value: unknown): value is string => typeof value === "string" && value.startsWith("/") && !value.includes("\0");

function draftAttachment(entry: unknown): PromptAttachment | null {
  if (!isObject(entry) || typeof entry.mime !== "string" || typeof entry.url !== "string") return null;
  let kept: Record<string, unknown>;
  if (typeof entry.stagingRef === "string" && STAGING_REF.test(entry.stagingRef)) {
    // An uploaded file is referred to by its staging reference; its URL is fetched again.
    kept = { mime: entry.mime, url: "", stagingRef: entry.stagingRef };
    if (typeof entry.assetId === "string" && ASSET_ID.test(entry.assetId)) kept.assetId = entry.assetId;
  } else if (entry.url.startsWith("data:")) {
    kept = { mime: entry.mime, url: entry.url };
  } else {
    return null;
  }
  if (typeof entry.name === "string") kept.name = entry.name;
  if (typeof entry.size === "number" && Number.isFinite(entry.size)) kept.size = entry.size;
  if (isSourcePath(entry.sourcePath)) kept.sourcePath = entry.sourcePath;
  return kept as unknown as PromptAttachment;
}

/** The usable content of a stored draft value, or null when it is no JSON object. */
export function parseComposerDraft(value: unknown): DraftContent | null {
  if (!isObject(value)) return null;
  const text = typeof value.text === "string" ? value.text : "";
  const list = Array.isArray(value.attachments) ? value.attachments : [];
  const attachments = list.map(draftAttachment).filter((entry): entry is PromptAttachment => entry !== null).slice(0, MAX_ATTACHMENTS);
  return { text, attachments };
}

export const readComposerDraft = (key: string): DraftContent | null => parseComposerDraft(readStoredJson(key));

export const hasDraftContent = (draft: DraftContent | null): draft is DraftContent =>
  draft !== null && (draft.text !== "" || draft.attachments.length > 0);

/** Writes one value; true when the storage took it. */
export type DraftWriter = (key: string, json: string) => boolean;

const storageWriter: DraftWriter = (key, json) => {
  let refused = false;
  writeStoredString(key, json, () => (refused = true));
  return !refused;
};

function withoutLongestUrl(attachments: PromptAttachment[]): PromptAttachment[] {
  let longest = 0;
  attachments.forEach((attachment, index) => {
    if (attachment.url.length > attachments[longest]!.url.length) longest = index;
  });
  return attachments.filter((_, index) => index !== longest);
}

/**
 * Stores the draft under `key`, or removes the key for an empty one. A value over the size
 * limit, or one the storage refuses, is tried again without the attachment with the longest URL
 * until it fits or no attachment is left. Answers the attachments that were written.
 */
export function writeComposerDraft(key: string, content: DraftContent, now: number = Date.now(), write: DraftWriter = storageWriter): PromptAttachment[] {
  if (content.text === "" && content.attachments.length === 0) {
    removeStoredKey(key);
    return [];
  }
  let attachments = [...content.attachments];
  for (;;) {
    const draft: ComposerDraft = { v: 1, text: content.text, attachments, updatedAt: now };
    const json = JSON.stringify(draft);
    const fits = json.length <= MAX_DRAFT_CHARS;
    if ((fits || attachments.length === 0) && (write(key, json) || attachments.length === 0)) return attachments;
    attachments = withoutLongestUrl(attachments);
  }
}

export const removeComposerDraft = (key: string): void => removeStoredKey(key);
