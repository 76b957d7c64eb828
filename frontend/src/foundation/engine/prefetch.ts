// A short-lived prefetch of a session's last page, taken by the session view when it opens.
import { agentApi } from "./agentApi";

interface Entry {
  time: number;
  promise: Promise<unknown>;
  control: AbortController;
}

const MAX_ENTRIES = 5;
const FRESH_MS = 5000;
const entries = new Map<string, Entry>();
let now: () => number = () => Date.now();

export function setPrefetchClockForTests(clock: () => number): void {
  now = clock;
}

export function prefetchLastPage(sessionId: string): void {
  if (entries.has(sessionId)) return;
  const control = new AbortController();
  const promise = agentApi.getMessages!(sessionId, { limit: 30 }, { signal: control.signal });
  const entry: Entry = { time: now(), promise, control };
  entries.set(sessionId, entry);
  promise.then(
    (answer) => {
      if ((answer as { busy?: unknown } | null)?.busy === true && entries.get(sessionId) === entry) entries.delete(sessionId);
    },
    () => {
      if (entries.get(sessionId) === entry) entries.delete(sessionId);
    },
  );
  while (entries.size > MAX_ENTRIES) entries.delete(entries.keys().next().value as string);
}

export function consumePrefetchedLastPage(sessionId: string, signal?: AbortSignal): Promise<unknown> | undefined {
  const entry = entries.get(sessionId);
  if (!entry) return undefined;
  entries.delete(sessionId);
  if (now() - entry.time > FRESH_MS) return undefined;
  if (!signal) return entry.promise;
  if (signal.aborted) {
    entry.control.abort();
    return entry.promise;
  }
  const onAbort = () => entry.control.abort();
  signal.addEventListener("abort", onAbort, { once: true });
  const detach = () => signal.removeEventListener("abort", onAbort);
  entry.promise.then(detach, detach);
  return entry.promise;
}
