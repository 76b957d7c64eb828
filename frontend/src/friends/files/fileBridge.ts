// The file families of the friends bridge: JSON calls under /frends/reception/, the bounded file
// content, and preview tickets whose stream URL points at the local daemon.
import { daemonBaseUrl } from "../../foundation/bridge";
import { friendBridgeRequest } from "../bridge";
import { isPlainRecord } from "../protocol";
import { fileError } from "./hashFile";

export type FileDirection = "out" | "in";

/** POST "/frends/reception/" + `subPath` (JSON, or raw bytes for upload blocks); the answer's data. */
export function friendFileRequest(subPath: string, body: unknown, signal?: AbortSignal, ownerRevision?: number): Promise<unknown> {
  return friendBridgeRequest({ operation: "file-json", path: `/frends/reception/${subPath}`, method: "POST", body, mode: "json", signal, ownerRevision });
}

/** An attachment's bytes as a blob (16 MiB at most; larger is "…preview_too_large"). */
export async function friendFileContent(request: string, attachment: string, direction: FileDirection, signal?: AbortSignal): Promise<Blob> {
  const blob = await friendBridgeRequest({
    operation: "file-stream",
    path: "/frends/reception/files/content",
    method: "POST",
    body: { request, attachment, direction },
    mode: "stream",
    signal,
  });
  return blob as Blob;
}

export interface PreviewTicket {
  url: string;
  expiresAt?: number;
}

/** A stream URL for an attachment, absolute against the daemon's base URL. */
export async function friendPreviewTicket(request: string, attachment: string, direction: FileDirection, signal?: AbortSignal): Promise<PreviewTicket> {
  const answer = await friendFileRequest("files/preview-ticket", { request, attachment, direction }, signal);
  const url = isPlainRecord(answer) && typeof answer.url === "string" ? answer.url : "";
  let absolute: URL;
  try {
    absolute = new URL(url, daemonBaseUrl());
  } catch {
    throw fileError("friend_preview_ticket_invalid", 502);
  }
  if (!url || (absolute.protocol !== "http:" && absolute.protocol !== "https:")) throw fileError("friend_preview_ticket_invalid", 502);
  return { url: absolute.href, ...(isPlainRecord(answer) && typeof answer.expiresAt === "number" ? { expiresAt: answer.expiresAt } : {}) };
}
