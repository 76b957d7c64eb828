// The automatic-retry book of a session: which failed attempts were counted, fired or answered
// "nothing to retry", and a generation that every interrupt, reset and retirement advances so a
// late timer or answer of an older book changes nothing. One book per session for the page's life.

export class RetryBook {
  failureCount = 0;
  stopped = false;
  retired = false;
  epoch = 0;
  scheduledRetries = 0;
  private readonly counted = new Set<string>();
  private readonly fired = new Set<string>();
  private readonly nothing = new Set<string>();

  get interrupted(): boolean {
    return this.stopped || this.retired;
  }
  get generation(): number {
    return this.epoch;
  }
  get hasScheduledRetry(): boolean {
    return this.scheduledRetries > 0;
  }
  get pristine(): boolean {
    return !this.interrupted && this.counted.size === 0 && this.fired.size === 0 && this.nothing.size === 0 && this.scheduledRetries === 0;
  }

  /** Counts an attempt's failure once; answers the count. */
  countFailure(key: string): number {
    if (!this.retired && !this.counted.has(key)) {
      this.counted.add(key);
      this.failureCount += 1;
    }
    return this.failureCount;
  }
  interrupt(): void {
    if (this.stopped) return;
    this.stopped = true;
    this.epoch += 1;
    this.scheduledRetries = 0;
  }
  isCurrent(generation: number): boolean {
    return !this.interrupted && this.epoch === generation;
  }
  hasFired(key: string): boolean {
    return this.fired.has(key);
  }
  /** Claims the attempt for one retry; false when the book moved on or the attempt was used. */
  takeAttempt(key: string, generation = this.epoch): boolean {
    if (!this.isCurrent(generation) || this.fired.has(key) || this.nothing.has(key)) return false;
    this.fired.add(key);
    return true;
  }
  /** Gives an attempt back after the session was found busy. */
  releaseBusyAttempt(key: string): void {
    if (!this.interrupted) this.fired.delete(key);
  }
  markNothing(key: string): void {
    this.nothing.add(key);
  }
  isNothing(key: string): boolean {
    return this.nothing.has(key);
  }
  startScheduledRetry(): void {
    this.scheduledRetries += 1;
  }
  endScheduledRetry(generation: number): void {
    if (generation === this.epoch && this.scheduledRetries > 0) this.scheduledRetries -= 1;
  }
  reset(): void {
    if (this.retired) return;
    this.epoch += 1;
    this.failureCount = 0;
    this.scheduledRetries = 0;
    this.stopped = false;
    this.counted.clear();
    this.fired.clear();
    this.nothing.clear();
  }
  retire(): void {
    if (this.retired) return;
    this.retired = true;
    this.epoch += 1;
    this.scheduledRetries = 0;
  }
}

const books = new Map<string, RetryBook>();

export function retryBookOf(sessionId: string): RetryBook {
  let book = books.get(sessionId);
  if (!book) {
    book = new RetryBook();
    books.set(sessionId, book);
  }
  return book;
}

/** A fresh book for a new request or a recovered error; a used old one is retired for good. */
export function replaceRetryBook(sessionId: string): RetryBook {
  const old = books.get(sessionId);
  if (old && old.pristine) return old;
  old?.retire();
  const book = new RetryBook();
  books.set(sessionId, book);
  return book;
}

/** Forgets a deleted session's book. */
export function forgetRetryBook(sessionId: string): void {
  books.get(sessionId)?.retire();
  books.delete(sessionId);
}

/** Retry delays by failure count (clamped to 1..3). */
export const RETRY_DELAYS_MS = [5_000, 15_000, 60_000] as const;
export const STREAM_INTERRUPTION_LIMIT = 3;

export function retryDelay(failures: number): number {
  const index = Math.min(3, Math.max(1, Math.floor(failures) || 1)) - 1;
  return RETRY_DELAYS_MS[index]!;
}
