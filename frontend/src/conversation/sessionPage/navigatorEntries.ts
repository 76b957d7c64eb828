// The message navigator's entries: the settled messages of the timeline with a short text.
import type { SessionMessage, TimelineEntry } from "../session/records";

export interface NavigatorEntry {
  id: string;
  role: "user" | "assistant" | "system";
  text: string;
  /** "HH:MM" of the message's creation. */
  time: string;
}

const PREVIEW_LENGTH = 120;

const twoDigits = (value: number) => String(value).padStart(2, "0");

export function navigatorEntries(timeline: readonly TimelineEntry[], getMessage: (id: string) => SessionMessage | undefined): NavigatorEntry[] {
  const entries: NavigatorEntry[] = [];
  for (const entry of timeline) {
    if (entry.type !== "message") continue;
    const message = getMessage(entry.id);
    if (!message || message.pending || message.failed) continue;
    const text = message.parts
      .filter((part) => part.kind === "text")
      .map((part) => ("text" in part && typeof part.text === "string" ? part.text : ""))
      .join(" ")
      .replace(/\s+/g, " ")
      .trim();
    const created = new Date(message.createdAt);
    entries.push({
      id: message.id,
      role: message.role === "user" || message.role === "assistant" ? message.role : "system",
      text: text ? Array.from(text).slice(0, PREVIEW_LENGTH).join("") : "…",
      time: Number.isFinite(message.createdAt) ? `${twoDigits(created.getHours())}:${twoDigits(created.getMinutes())}` : "",
    });
  }
  return entries;
}
