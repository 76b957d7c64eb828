// Paging of a conversation's history: how a freshly loaded page joins the messages held. Pages
// come newest first and are held oldest first. Unchanged messages keep their identity, so the
// list redraws only what changed and a reader's anchor element survives a refresh.
import { keepIdentity, numberField, type FriendMessage } from "./records";

export const HISTORY_PAGE = 30;

export type HistoryMode = "refresh" | "latest" | "older" | "newer";

export interface HeldHistory {
  messages: readonly FriendMessage[];
  /** Cursor of the older page, or null when the oldest message is held. */
  before: number | null;
  /** Cursor of the newer page, or null when the newest message is held. */
  after: number | null;
  /** The view shows older messages while newer ones exist that it does not hold. */
  awayFromLatest: boolean;
}

export interface HistoryPage {
  /** Oldest first. */
  messages: FriendMessage[];
  nextBefore: number | null;
  nextAfter: number | null;
  through: number | null;
}

export const emptyHistory = (): HeldHistory => ({ messages: [], before: null, after: null, awayFromLatest: false });

/** The `messages.list` answer as a page held oldest first; items that are not messages are left out. */
export function readHistoryPage(answer: unknown): HistoryPage {
  const raw = answer !== null && typeof answer === "object" ? (answer as { items?: unknown }).items : undefined;
  const items = Array.isArray(raw)
    ? raw.filter((item): item is FriendMessage => item !== null && typeof item === "object" && Number.isSafeInteger((item as FriendMessage).seq))
    : [];
  return {
    messages: [...items].reverse(),
    nextBefore: numberField(answer, "nextBefore"),
    nextAfter: numberField(answer, "nextAfter"),
    through: numberField(answer, "through"),
  };
}

export interface JoinContext {
  mode: HistoryMode;
  /** The conversation's first load since it was selected. */
  first: boolean;
  /** A reload that replaces whatever is held (after a fallback to the latest page). */
  forced: boolean;
  /** The reader is at the bottom. */
  atBottom: boolean;
}

/** One message across reloads: same sequence, direction, request id and event id. */
const sameIdentity = (a: FriendMessage, b: FriendMessage) =>
  a.seq === b.seq && (a.direction ?? "") === (b.direction ?? "") && (a.requestId ?? "") === (b.requestId ?? "") && (a.eventId ?? "") === (b.eventId ?? "");

/** The held messages by sequence (numbers hash fast; a sequence rarely holds two messages). */
class HeldIndex {
  private bySeq = new Map<number, FriendMessage | FriendMessage[]>();
  constructor(messages: readonly FriendMessage[]) {
    for (const message of messages) {
      const held = this.bySeq.get(message.seq);
      if (held === undefined) this.bySeq.set(message.seq, message);
      else if (Array.isArray(held)) held.push(message);
      else this.bySeq.set(message.seq, [held, message]);
    }
  }
  find(message: FriendMessage): FriendMessage | undefined {
    const held = this.bySeq.get(message.seq);
    if (held === undefined) return undefined;
    if (!Array.isArray(held)) return sameIdentity(held, message) ? held : undefined;
    return held.find((candidate) => sameIdentity(candidate, message));
  }
  has(message: FriendMessage): boolean {
    return this.find(message) !== undefined;
  }
}

function withIdentity(held: HeldIndex, page: readonly FriendMessage[]): FriendMessage[] {
  return page.map((message) => keepIdentity(held.find(message), message));
}

/** The history after taking `page` loaded in `context.mode`. */
export function joinHistoryPage(held: HeldHistory, page: HistoryPage, context: JoinContext): HeldHistory {
  const byIdentity = new HeldIndex(held.messages);
  const overlaps = page.messages.some((message) => byIdentity.has(message));
  const { mode } = context;

  if (mode === "refresh" && !context.first && !context.forced && !context.atBottom && !overlaps && held.messages.length) {
    // The reader is further up and so much arrived that the latest page lies beyond what is held:
    // keep what they read and offer the newer pages from the newest held message on.
    return { messages: held.messages, before: held.before, after: held.messages[held.messages.length - 1]!.seq, awayFromLatest: true };
  }
  if (context.first || context.forced || mode === "latest" || (mode === "refresh" && !overlaps)) {
    return { messages: withIdentity(byIdentity, page.messages), before: page.nextBefore, after: page.nextAfter, awayFromLatest: page.nextAfter !== null };
  }
  if (mode === "older") {
    const fresh = page.messages.filter((message) => !byIdentity.has(message));
    return { ...held, messages: [...fresh, ...held.messages], before: page.nextBefore };
  }
  if (mode === "newer") {
    const fresh = page.messages.filter((message) => !byIdentity.has(message));
    return { ...held, messages: [...held.messages, ...fresh], after: page.nextAfter, awayFromLatest: page.nextAfter !== null };
  }
  // A refresh that overlaps: the held tail from the page's first sequence is the page.
  const from = page.messages[0]?.seq ?? Number.POSITIVE_INFINITY;
  const head = held.messages.filter((message) => message.seq < from);
  return {
    messages: [...head, ...withIdentity(byIdentity, page.messages)],
    before: head.length ? held.before : page.nextBefore,
    after: page.nextAfter,
    awayFromLatest: page.nextAfter !== null,
  };
}
