// The window's friend-pick queue: mini-apps ask the user to choose friends one request at a time,
// in arrival order. The friend picker shows the current request and settles it; the next waiting
// one then becomes current. An app's `note` is its own text: show it as plain text only.
import { createSignal } from "solid-js";

export interface FriendPickAnswer {
  userIds: string[];
  text: string;
}

export interface FriendPickRequest {
  appName: string;
  /** Untrusted text from the app. */
  note?: string;
  settle(answer?: FriendPickAnswer | null): void;
}

const waiting: FriendPickRequest[] = [];
const [current, setCurrent] = createSignal<FriendPickRequest | null>(null);

function advance(): void {
  setCurrent(waiting.shift() ?? null);
}

/** Queues a request; answers the chosen friends, or null when the user cancelled. */
export function requestFriendPick(appName: string, note?: string): Promise<FriendPickAnswer | null> {
  return new Promise((resolve) => {
    waiting.push({
      appName,
      ...(note === undefined ? {} : { note }),
      settle: (answer) => resolve(answer ? { userIds: Array.isArray(answer.userIds) ? answer.userIds.filter((id) => typeof id === "string") : [], text: typeof answer.text === "string" ? answer.text : "" } : null),
    });
    if (current() === null) advance();
  });
}

/** The request the picker shows (reactive); null when none waits. */
export function currentFriendPickRequest(): FriendPickRequest | null {
  return current();
}

/** Settles the current request ({userIds, text}, or nothing for a cancel) and shows the next. */
export function settleFriendPick(answer?: FriendPickAnswer | null): void {
  const request = current();
  if (!request) return;
  advance();
  request.settle(answer);
}

export function resetFriendPickQueueForTests(): void {
  waiting.length = 0;
  setCurrent(null);
}
