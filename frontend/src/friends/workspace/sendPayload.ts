// What a send carries: the text rule, whom a visited device answers, and the payload the pending
// queue hands to the daemon. Pure functions, so the controller and the tests share them.
import type { PendingSend, ReceptionTarget } from "../pending";
import { utf8ByteLength } from "../protocol";
import { parseDeviceConversation, timeOf, type FriendMessage } from "./records";

export const MAX_SEND_BYTES = 15_000;
const DAY_MS = 86_400_000;

/** A file chosen for a conversation, as the composer holds it until it is sent. */
export interface ChosenFile {
  /** Stable per choice, so the same send is recognised while it saves. */
  key: string;
  name: string;
  size: number;
  /** The local path the device reads, once known. */
  path?: string;
  /** The upload id, once the file went up. */
  uploadId?: string;
  /** "hashing", "uploading", "ready" or "failed": only ready files go. */
  state: string;
}

/** The text sent: a blank text with files becomes the files' names. */
export function sendText(draft: string, files: readonly ChosenFile[]): string {
  return draft.trim() === "" && files.length ? files.map((file) => file.name).join(", ") : draft;
}

export const tooLongToSend = (text: string) => utf8ByteLength(text) > MAX_SEND_BYTES;

/**
 * The request a send answers: the quoted request, or in the user's own device as visited by a
 * friend the newest incoming `device.text` of the last 24 hours whose content has not expired.
 */
export function replyRequestFor(
  conversation: string,
  accountId: string | null,
  quoted: string | undefined,
  messages: readonly FriendMessage[],
  now = Date.now(),
): string | null {
  if (quoted) return quoted;
  const device = parseDeviceConversation(conversation);
  if (!device || !accountId || device.owner !== accountId || device.person === accountId) return null;
  let newest: FriendMessage | null = null;
  for (const message of messages) {
    if (message.direction !== "in" || message.kind !== "device.text" || !message.requestId || message.expiredContent) continue;
    const at = timeOf(message.createdAt);
    if (now - at > DAY_MS || at > now + DAY_MS) continue;
    if (!newest || at >= timeOf(newest.createdAt)) newest = message;
  }
  return newest?.requestId ?? null;
}

/** The "to" address: the account, or for a device thread the device owner's account "/" device. */
export function sendAddress(conversation: string): string {
  const device = parseDeviceConversation(conversation);
  if (device) return `${device.owner}/${device.deviceId}`;
  return conversation.slice("person:".length);
}

export interface PayloadInput {
  id: string;
  conversation: string;
  text: string;
  files: readonly ChosenFile[];
  reply: string | null;
  /** The device thread accepts agent sessions (and this is not a reply). */
  agentSession: boolean;
  target: ReceptionTarget | null;
  selection: Record<string, unknown> | null;
}

/** One of the four payload forms: reply, agent reception, file reception, plain send. */
export function sendPayload(input: PayloadInput): PendingSend["payload"] {
  const { id, text } = input;
  if (input.reply) return { kind: "reply", body: { request: input.reply, text, idempotencyKey: id } };
  const to = sendAddress(input.conversation);
  const fileFields = {
    files: input.files.map((file) => file.path).filter((path): path is string => typeof path === "string"),
    uploads: input.files.map((file) => file.uploadId).filter((upload): upload is string => typeof upload === "string"),
  };
  const reception = { to, text, idempotencyKey: id, sourceSessionId: null, sourceRef: id };
  if (input.agentSession && input.target) {
    const workspaceId = input.target.workspaceId ?? (typeof input.selection?.workspaceId === "string" ? input.selection.workspaceId : null);
    return {
      kind: "reception",
      body: {
        ...reception,
        workspaceId,
        ...(input.selection ? { execution: input.selection } : {}),
        target: input.target,
        replyOnMissing: "new",
        sourceKind: "chat",
        ...fileFields,
      },
    };
  }
  if (input.files.length) {
    return { kind: "reception", body: { ...reception, workspaceId: null, replyOnMissing: "new", sourceKind: "chat", ...fileFields, fileOnly: true } };
  }
  return { kind: "send", body: { to, text, idempotencyKey: id } };
}
