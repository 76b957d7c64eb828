// The two structured texts that carry group files. The transport text travels with the files
// device to device (threads hide it); the attachments text is the group message listing the files
// and where each copy went. Both are bounded so a message always fits the group's text limit.
import { isPlainRecord } from "../protocol";

export const TRANSPORT_MARKER = "zuviFriendGroupFileTransport";
export const ATTACHMENTS_MARKER = "zuviFriendGroupAttachments";
const MAX_FILES = 8;
const MAX_DELIVERIES = 24;
const MAX_DELIVERY_IDS = 8;
const MAX_TEXT = 4_000;
const MAX_JSON = 14_500;
const CUT_TEXT = 200;
const KINDS = new Set(["file", "image", "video"]);

export interface GroupFile {
  name: string;
  kind: "file" | "image" | "video";
  mime: string;
  size: number;
  sha256: string;
}

export interface GroupDelivery {
  to: string;
  requestId: string;
  ids: string[];
}

export interface GroupAttachments {
  text: string;
  files: GroupFile[];
  deliveries: GroupDelivery[];
}

const clip = (value: unknown, max: number) => (typeof value === "string" ? value.slice(0, max) : "");

function normalFile(value: unknown): GroupFile {
  const record = isPlainRecord(value) ? value : {};
  const size = typeof record.size === "number" && Number.isFinite(record.size) ? Math.max(0, Math.floor(record.size)) : 0;
  return {
    name: clip(record.name, 255) || "file",
    kind: KINDS.has(record.kind as string) ? (record.kind as GroupFile["kind"]) : "file",
    mime: clip(record.mime, 128) || "application/octet-stream",
    size,
    sha256: clip(record.sha256, 64),
  };
}

function normalDeliveries(value: unknown): GroupDelivery[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((item) => isPlainRecord(item) && typeof item.to === "string" && item.to !== "" && typeof item.requestId === "string" && item.requestId !== "")
    .slice(0, MAX_DELIVERIES)
    .map((item) => ({
      to: item.to as string,
      requestId: item.requestId as string,
      ids: (Array.isArray(item.ids) ? (item.ids as unknown[]).filter((id): id is string => typeof id === "string") : []).slice(0, MAX_DELIVERY_IDS),
    }));
}

/** The attachments text: bounded, and shortened (deliveries from the end, then the typed text) past 14,500 characters. */
export function buildAttachmentsText(input: { text: string; files: readonly unknown[]; deliveries: readonly unknown[] }): string {
  const files = input.files.slice(0, MAX_FILES).map(normalFile);
  const deliveries = normalDeliveries(input.deliveries);
  let text = input.text.trim().slice(0, MAX_TEXT);
  const encode = () => JSON.stringify({ [ATTACHMENTS_MARKER]: 1, text, files, deliveries });
  let json = encode();
  while (json.length > MAX_JSON && deliveries.length > 1) {
    deliveries.pop();
    json = encode();
  }
  if (json.length > MAX_JSON && text.length > CUT_TEXT) {
    text = text.slice(0, CUT_TEXT);
    json = encode();
  }
  return json;
}

function parseMarked(text: string, marker: string): Record<string, unknown> | null {
  if (!text.startsWith("{") || !text.includes(marker)) return null;
  try {
    const value: unknown = JSON.parse(text);
    return isPlainRecord(value) && value[marker] === 1 ? value : null;
  } catch {
    return null;
  }
}

/** A group message's attachments, or null when its text is not an attachments text naming a file. */
export function parseAttachmentsText(text: string): GroupAttachments | null {
  const value = parseMarked(text, ATTACHMENTS_MARKER);
  if (!value || !Array.isArray(value.files)) return null;
  const named = value.files.some((file) => isPlainRecord(file) && typeof file.name === "string" && file.name.trim() !== "");
  if (!named) return null;
  return {
    text: clip(value.text, MAX_TEXT),
    files: value.files.slice(0, MAX_FILES).map(normalFile),
    deliveries: normalDeliveries(value.deliveries),
  };
}

/** The text a device or person message carries with group files. */
export function buildTransportText(groupId: string, groupName: string, fileNames: readonly string[]): string {
  return JSON.stringify({
    [TRANSPORT_MARKER]: 1,
    groupId: groupId.trim().slice(0, 64),
    groupName: groupName.trim().slice(0, 120),
    files: fileNames.slice(0, MAX_FILES).map((name) => name.slice(0, 180) || "file"),
  });
}

/** Whether a thread message's text is a group file transport (never shown, read silently). */
export function isTransportText(text: string | null | undefined): boolean {
  if (!text) return false;
  const value = parseMarked(text, TRANSPORT_MARKER);
  return value !== null && typeof value.groupId === "string" && value.groupId.trim() !== "";
}
