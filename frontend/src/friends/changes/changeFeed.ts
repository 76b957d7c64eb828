// The window's friends change feed: one long poll of the daemon's chat `changes` shared by every
// listener. Each time the daemon's revision moves (or a poll succeeds after failures) every
// listener is called and refetches what it shows. Failed polls back off to at most 30 s and never
// end the feed; it restarts from scratch on its first listener and on every owner change, so no
// answer of an earlier account reaches a listener.
import { FriendBridgeError } from "../protocol/errors";

const REVISION = /^[0-9a-f-]{36}$/;
/** Polls start at least this far apart. */
export const FRIEND_CHANGES_MIN_INTERVAL_MS = 100;
const BACKOFF_BASE_MS = 1_000;
const BACKOFF_MAX_MS = 30_000;

export type FriendChangeListener = () => void;
export type FriendChangeErrorListener = (error: unknown) => void;

export interface FeedTimers {
  now(): number;
  setTimer(fn: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
}

export interface FeedOwner {
  signedIn(): boolean;
  revision(): number;
  onChange(listener: () => void): () => void;
}

export interface FriendChangeFeedDeps {
  /** One `changes` request; answers the daemon's {revision}. */
  poll(revision: string | null, signal: AbortSignal): Promise<unknown>;
  owner: FeedOwner;
  timers: FeedTimers;
}

export interface FriendChangeFeed {
  subscribe(listener: FriendChangeListener, onError?: FriendChangeErrorListener): () => void;
  /** Drops the running poll and timer and starts over (when listeners remain and someone is signed in). */
  restart(): void;
}

/** The wait before the next poll after a failure, `failuresBefore` being the failures in a row before it. */
export function friendChangesBackoffMs(failuresBefore: number): number {
  return Math.min(BACKOFF_MAX_MS, BACKOFF_BASE_MS * 2 ** Math.min(failuresBefore, 5));
}

export function createFriendChangeFeed(deps: FriendChangeFeedDeps): FriendChangeFeed {
  // A Map keeps subscription order and lets one function subscribe twice as two entries.
  const listeners = new Map<symbol, { listener: FriendChangeListener; onError?: FriendChangeErrorListener }>();
  let controller: AbortController | null = null;
  let timer: unknown = null;
  let lastRevision: string | null = null;
  let failures = 0;

  function stop(): void {
    controller?.abort();
    controller = null;
    if (timer !== null) deps.timers.clearTimer(timer);
    timer = null;
  }

  function restart(): void {
    stop();
    if (listeners.size === 0 || !deps.owner.signedIn()) return;
    const run = new AbortController();
    const ownerRevision = deps.owner.revision();
    controller = run;
    lastRevision = null;
    failures = 0;
    const alive = () => !run.signal.aborted && controller === run && deps.owner.revision() === ownerRevision && listeners.size > 0;

    const schedule = (ms: number) => {
      timer = deps.timers.setTimer(() => {
        timer = null;
        void poll();
      }, ms);
    };

    const notify = () => {
      for (const { listener } of [...listeners.values()]) {
        try {
          listener();
        } catch (error) {
          console.error("[friends] change listener failed", error);
        }
      }
    };

    const fail = (error: unknown) => {
      if (failures === 0) {
        for (const { onError } of [...listeners.values()]) {
          try {
            onError?.(error);
          } catch {
            // One broken error callback must not keep the others from hearing.
          }
        }
      }
      schedule(friendChangesBackoffMs(failures));
      failures += 1;
    };

    async function poll(): Promise<void> {
      if (!alive()) return;
      const started = deps.timers.now();
      let answer: unknown;
      try {
        answer = await deps.poll(lastRevision, run.signal);
      } catch (error) {
        if (alive()) fail(error);
        return;
      }
      if (!alive()) return;
      const revision = (answer as { revision?: unknown } | null)?.revision;
      if (typeof revision !== "string" || !REVISION.test(revision)) return fail(new FriendBridgeError("invalid_change_revision", 502));
      if (revision !== lastRevision || failures > 0) {
        lastRevision = revision;
        failures = 0;
        notify();
        if (!alive()) return;
      }
      schedule(Math.max(0, FRIEND_CHANGES_MIN_INTERVAL_MS - (deps.timers.now() - started)));
    }

    void poll();
  }

  deps.owner.onChange(restart);

  return {
    subscribe(listener, onError) {
      const id = Symbol("friend-change-listener");
      listeners.set(id, { listener, onError });
      if (listeners.size === 1) restart();
      return () => {
        if (!listeners.delete(id)) return;
        if (listeners.size === 0) stop();
      };
    },
    restart,
  };
}
