// Small text helpers shared by the session notifications.

export const NOTIFICATION_TEXT_LIMIT = 96;

/** Trims, and cuts a longer text to the limit with "…" appended. */
export function clipNotificationText(text: string, limit = NOTIFICATION_TEXT_LIMIT): string {
  const trimmed = text.trim();
  const chars = Array.from(trimmed);
  return chars.length > limit ? `${chars.slice(0, limit).join("")}…` : trimmed;
}

export const sessionNotificationTag = (sessionId: string) => `zuvi-session-${sessionId}`;

interface MessageLike {
  role?: unknown;
  info?: { role?: unknown };
  parts?: unknown;
}

function messagesOf(answer: unknown): MessageLike[] {
  if (Array.isArray(answer)) return answer as MessageLike[];
  const record = answer as { messages?: unknown; items?: unknown } | null;
  const list = Array.isArray(record?.messages) ? record.messages : Array.isArray(record?.items) ? record.items : [];
  return (list as Array<MessageLike & { message?: MessageLike }>).map((entry) => entry?.message ?? entry);
}

function textOf(message: MessageLike): string {
  if (!Array.isArray(message.parts)) return "";
  return (message.parts as Array<{ type?: unknown; text?: unknown }>)
    .filter((part) => part && (part.type === undefined || part.type === "text") && typeof part.text === "string")
    .map((part) => part.text as string)
    .join("\n")
    .trim();
}

/** The text of the newest assistant message that has any, or "" when none has. */
export function lastAssistantText(answer: unknown): string {
  const messages = messagesOf(answer);
  for (let index = messages.length - 1; index >= 0; index -= 1) {
    const message = messages[index];
    if (!message || (message.role ?? message.info?.role) !== "assistant") continue;
    const text = textOf(message);
    if (text) return text;
  }
  return "";
}
