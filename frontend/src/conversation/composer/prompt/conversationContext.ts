// The conversation context the in-session composer hands to polish, ghost completion and the
// next-action suggestion: the last text messages of the timeline, oldest first, each written as
// "AI：…" or "用户：…".

export interface ContextMessage {
  role?: unknown;
  parts?: unknown;
}

export interface ContextTimeline {
  timeline(): readonly { type: string; id?: string }[];
  getMessage(id: string): ContextMessage | undefined;
}

function messageText(message: ContextMessage): string {
  const parts = Array.isArray(message.parts) ? message.parts : [];
  return parts
    .filter((part): part is { kind: "text"; text: string } => !!part && part.kind === "text" && typeof part.text === "string")
    .map((part) => part.text)
    .join("\n");
}

/** The last `count` user or assistant messages that carry text, as context lines. */
export function lastTextTurns(store: ContextTimeline, count: number): string[] {
  const turns: string[] = [];
  if (count <= 0) return turns;
  const timeline = store.timeline();
  for (let i = timeline.length - 1; i >= 0 && turns.length < count; i -= 1) {
    const entry = timeline[i]!;
    if (entry.type !== "message" || !entry.id) continue;
    const message = store.getMessage(entry.id);
    if (!message || (message.role !== "user" && message.role !== "assistant")) continue;
    const text = messageText(message);
    if (!text.trim()) continue;
    turns.unshift(`${message.role === "assistant" ? "AI" : "用户"}：${text}`);
  }
  return turns;
}
