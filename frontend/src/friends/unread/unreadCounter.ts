// The unread friend-message count the sidebar's Messages entry shows. One refresh at a time
// (asking again while one runs queues exactly one more); refreshed on every change of the friends
// feed and, while the page is visible, every 60 s unless the daemon said the friend identity or
// key is not ready yet. An owner change zeroes the count at once and forgets the refresh in flight,
// so an answer for the previous account never lands.
import { createSignal, getOwner, onCleanup, type Accessor } from "solid-js";
import { friendOwnerId, onOwnerChange, ownerGeneration } from "../../foundation/engine/owner";
import { friendCommand } from "../bridge/entryPoints";
import { subscribeFriendChanges } from "../changes";
import { FriendBridgeError } from "../protocol/errors";

const PERIODIC_REFRESH_MS = 60_000;
const NOT_READY_CODES = new Set(["friend_identity_not_ready", "friend_key_not_initialized"]);

const [count, setCount] = createSignal(0);
/** The unread friend messages of all conversations (0 when signed out). */
export const friendUnreadCount: Accessor<number> = count;

/** Sets the counter when `value` is a safe integer of at least 0; anything else is ignored. */
export function setFriendUnreadCount(value: unknown): void {
  if (typeof value === "number" && Number.isSafeInteger(value) && value >= 0) setCount(value);
}

let flight: Promise<void> | null = null;
let again = false;
let suspended = false;
let subscribers = 0;
let stopFeed: (() => void) | null = null;
let interval: ReturnType<typeof setInterval> | null = null;

async function refreshOnce(): Promise<void> {
  const revision = ownerGeneration();
  try {
    const answer = (await friendCommand("conversations.list", { limit: 1 })) as { unreadCount?: unknown } | null;
    if (ownerGeneration() !== revision) return;
    suspended = false;
    setFriendUnreadCount(answer?.unreadCount);
  } catch (error) {
    if (ownerGeneration() !== revision) return;
    suspended = error instanceof FriendBridgeError && NOT_READY_CODES.has(error.code);
  }
}

/** Reads the count from the daemon; joins a refresh that is running (which then runs once more). */
export function refreshFriendUnreadCount(): Promise<void> {
  if (!friendOwnerId()) {
    setCount(0);
    return Promise.resolve();
  }
  if (flight) {
    again = true;
    return flight;
  }
  const run = { promise: Promise.resolve() };
  run.promise = (async () => {
    do {
      again = false;
      await refreshOnce();
    } while (again && flight === run.promise);
  })().finally(() => {
    if (flight === run.promise) flight = null;
  });
  flight = run.promise;
  return run.promise;
}

/** Brings back the pending sends of the current owner; the queue is loaded only when needed. */
function restorePendingSends(): void {
  void import("../pending")
    .then(({ restoreFriendSends }) => restoreFriendSends())
    .catch(() => undefined);
}

/** Holds the counter live; answers an idempotent release. */
export function acquireFriendUnreadCounter(): () => void {
  subscribers += 1;
  if (subscribers === 1) {
    restorePendingSends();
    void refreshFriendUnreadCount();
    stopFeed = subscribeFriendChanges(() => void refreshFriendUnreadCount());
    interval = setInterval(() => {
      if (document.visibilityState === "visible" && !suspended) void refreshFriendUnreadCount();
    }, PERIODIC_REFRESH_MS);
  }
  let released = false;
  return () => {
    if (released) return;
    released = true;
    subscribers -= 1;
    if (subscribers > 0) return;
    if (interval !== null) clearInterval(interval);
    interval = null;
    stopFeed?.();
    stopFeed = null;
  };
}

/** The sidebar's form: holds the counter for the calling component's lifetime and answers the count. */
export function useFriendUnreadCounter(): Accessor<number> {
  const release = acquireFriendUnreadCounter();
  if (getOwner()) onCleanup(release);
  return friendUnreadCount;
}

onOwnerChange(() => {
  setCount(0);
  flight = null;
  again = false;
  suspended = false;
  if (subscribers > 0) restorePendingSends();
});
