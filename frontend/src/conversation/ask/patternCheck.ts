// Runs agent-written `pattern`s against the user's answers away from the page. A pattern can take
// exponential time on some inputs; run on the page it would freeze the window while the user
// types. Each match runs in a Worker under a time budget: a check that runs over counts as a
// pattern that does not compile (ignored) and the Worker is replaced.

/** The matcher both Worker kinds run: true/false, or null when the pattern does not compile. */
export const MATCH_SOURCE = `function matchPattern(pattern, value) {
  var compiled = null;
  try { compiled = new RegExp("^(?:" + pattern + ")$", "v"); } catch (unsupported) {
    try { new RegExp("", "v"); } catch (noSetsFlag) {
      try { compiled = new RegExp("^(?:" + pattern + ")$", "u"); } catch (invalid) {}
    }
  }
  return compiled ? compiled.test(value) : null;
}`;

const BROWSER_WORKER = `${MATCH_SOURCE}
self.onmessage = function (event) { self.postMessage({ id: event.data.id, result: matchPattern(event.data.pattern, event.data.value) }); };
self.postMessage({ id: 0, result: null });`;

/** A Worker's reply; id 0 says it has started (its start-up does not count against the budget). */
export interface MatchReply { id: number; result: boolean | null }

/** The little a checker needs of a Worker, so tests can use Node's threads. */
export interface PatternWorker {
  post(message: { id: number; pattern: string; value: string }): void;
  onReply(listener: (reply: MatchReply) => void): void;
  terminate(): void;
}

function spawnBrowserWorker(): PatternWorker {
  const url = URL.createObjectURL(new Blob([BROWSER_WORKER], { type: "text/javascript" }));
  const worker = new Worker(url);
  URL.revokeObjectURL(url);
  return {
    post: (message) => worker.postMessage(message),
    onReply: (listener) => { worker.onmessage = (event: MessageEvent<MatchReply>) => listener(event.data); },
    terminate: () => worker.terminate(),
  };
}

export interface PatternCheckerOptions {
  budgetMs?: number;
  spawn?: () => PatternWorker;
  cacheSize?: number;
}

export interface PatternChecker {
  /** Whether the value matches; null when the pattern does not compile or ran over its budget. */
  check(pattern: string, value: string): Promise<boolean | null>;
  /** A verdict already known, for synchronous validation; undefined while unknown. */
  known(pattern: string, value: string): boolean | null | undefined;
  dispose(): void;
}

interface Job { id: number; pattern: string; value: string; resolve(result: boolean | null): void }

export const PATTERN_BUDGET_MS = 200;
/** A Worker that has not started by then (blocked, or the machine is stuck) fails its checks as ignored. */
const STARTUP_LIMIT_MS = 5_000;

export function createPatternChecker(options: PatternCheckerOptions = {}): PatternChecker {
  const budget = options.budgetMs ?? PATTERN_BUDGET_MS;
  const spawn = options.spawn ?? spawnBrowserWorker;
  const cacheSize = options.cacheSize ?? 256;
  const cache = new Map<string, boolean | null>();
  const waiting: Job[] = [];
  let worker: PatternWorker | null = null;
  let workerReady = false;
  let running: Job | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let nextId = 1;
  let disposed = false;

  const keyOf = (pattern: string, value: string) => JSON.stringify([pattern, value]);

  function remember(job: Job, result: boolean | null): void {
    const key = keyOf(job.pattern, job.value);
    cache.delete(key);
    cache.set(key, result);
    if (cache.size > cacheSize) cache.delete(cache.keys().next().value as string);
  }

  function finish(result: boolean | null): void {
    const job = running;
    if (!job) return;
    if (timer !== null) clearTimeout(timer);
    timer = null;
    running = null;
    remember(job, result);
    job.resolve(result);
    pump();
  }

  function failWaiting(): void {
    for (const job of waiting.splice(0)) job.resolve(null);
  }

  function ensureWorker(): PatternWorker | null {
    if (worker) return worker;
    let fresh: PatternWorker;
    try {
      fresh = spawn();
    } catch {
      failWaiting();
      return null;
    }
    workerReady = false;
    const startup = setTimeout(() => {
      if (worker !== fresh || workerReady) return;
      fresh.terminate();
      worker = null;
      failWaiting();
    }, STARTUP_LIMIT_MS);
    fresh.onReply((reply) => {
      if (worker !== fresh) return;
      if (reply.id === 0) {
        clearTimeout(startup);
        workerReady = true;
        pump();
      } else if (running && reply.id === running.id) finish(reply.result);
    });
    worker = fresh;
    return fresh;
  }

  function pump(): void {
    if (running || disposed) return;
    const current = ensureWorker();
    if (!current || !workerReady || waiting.length === 0) return;
    const job = waiting.shift();
    if (!job) return;
    running = job;
    timer = setTimeout(() => {
      // Over budget: the Worker may spin for ever, so it is replaced.
      worker?.terminate();
      worker = null;
      finish(null);
    }, budget);
    current.post({ id: job.id, pattern: job.pattern, value: job.value });
  }

  return {
    check(pattern, value) {
      const key = keyOf(pattern, value);
      if (cache.has(key)) return Promise.resolve(cache.get(key) ?? null);
      if (disposed) return Promise.resolve(null);
      return new Promise((resolve) => {
        waiting.push({ id: nextId++, pattern, value, resolve });
        pump();
      });
    },
    known(pattern, value) {
      return cache.get(keyOf(pattern, value));
    },
    dispose() {
      disposed = true;
      if (timer !== null) clearTimeout(timer);
      worker?.terminate();
      worker = null;
      running?.resolve(null);
      running = null;
      failWaiting();
    },
  };
}

let shared: PatternChecker | null = null;

/** The window's one checker (one Worker at a time). */
export function sharedPatternChecker(): PatternChecker {
  shared ??= createPatternChecker();
  return shared;
}
