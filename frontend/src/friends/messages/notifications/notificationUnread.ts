// The count of unread friend notifications, shared by everything that shows it. One request at a
// time (callers join the one running); an answer is kept only for the account that asked it, so a
// late answer never shows under another account; a failure keeps the last count and marks it
// stale. Held by counted holders: the first loads it and keeps it fresh (on every sign-in change,
// every 60 s while the page is visible and on window focus), the last one stops that.
import { createSignal, getOwner, onCleanup, type Accessor } from "solid-js";
import { friendOwnerId, onOwnerChange } from "../../../foundation/engine/owner";
import { friendCommand } from "../../bridge/entryPoints";

export const NOTIFICATION_UNREAD_REFRESH_MS = 60_000;

export interface NotificationUnreadDeps {
  load(): Promise<unknown>;
  ownerId(): string | null;
  onOwnerChange(listener: () => void): () => void;
}

export interface NotificationUnread {
  /** The unread count of the signed-in account (0 before its first answer). */
  count: Accessor<number>;
  /** The last load failed: `count` is the previous answer. */
  stale: Accessor<boolean>;
  refresh(): Promise<void>;
  /** Holds the count live until the returned (idempotent) release. */
  acquire(): () => void;
}

function countOf(answer: unknown): number | null {
  const value = typeof answer === "object" && answer !== null ? (answer as { count?: unknown }).count : undefined;
  return typeof value === "number" && Number.isSafeInteger(value) && value >= 0 ? value : null;
}

export function createNotificationUnread(deps: NotificationUnreadDeps): NotificationUnread {
  const [result, setResult] = createSignal<{ accountId: string; count: number } | null>(null);
  const [staleFor, setStaleFor] = createSignal<string | null>(null);
  let flight: { accountId: string; promise: Promise<void> } | null = null;
  let holders = 0;
  let stopWatching: (() => void) | null = null;

  function refresh(): Promise<void> {
    const accountId = deps.ownerId();
    if (!accountId) return Promise.resolve();
    if (flight?.accountId === accountId) return flight.promise;
    const promise = (async () => {
      let count: number | null = null;
      try {
        count = countOf(await deps.load());
      } catch {
        count = null;
      }
      if (deps.ownerId() !== accountId) return;
      if (count === null) return void setStaleFor(accountId);
      setResult({ accountId, count });
      setStaleFor(null);
    })().finally(() => {
      if (flight?.promise === promise) flight = null;
    });
    flight = { accountId, promise };
    return promise;
  }

  function watch(): () => void {
    const stopOwner = deps.onOwnerChange(() => queueMicrotask(() => void refresh()));
    const timer = setInterval(() => {
      if (document.visibilityState === "visible") void refresh();
    }, NOTIFICATION_UNREAD_REFRESH_MS);
    const onFocus = () => void refresh();
    window.addEventListener("focus", onFocus);
    return () => {
      stopOwner();
      clearInterval(timer);
      window.removeEventListener("focus", onFocus);
    };
  }

  return {
    count: () => {
      const kept = result();
      return kept !== null && kept.accountId === deps.ownerId() ? kept.count : 0;
    },
    stale: () => staleFor() !== null && staleFor() === deps.ownerId(),
    refresh,
    acquire() {
      holders += 1;
      if (holders === 1) {
        stopWatching = watch();
        void refresh();
      }
      let released = false;
      return () => {
        if (released) return;
        released = true;
        holders -= 1;
        if (holders > 0) return;
        stopWatching?.();
        stopWatching = null;
      };
    },
  };
}

export const notificationUnread = createNotificationUnread({
  load: () => friendCommand("notifications.unread-count"),
  ownerId: friendOwnerId,
  onOwnerChange,
});

/** Holds the shared count for the calling component's lifetime. */
export function useNotificationUnread(): NotificationUnread {
  const release = notificationUnread.acquire();
  if (getOwner()) onCleanup(release);
  return notificationUnread;
}
