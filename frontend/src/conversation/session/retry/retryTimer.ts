// The retry timer of one controller: at most one pending retry, for one attempt key, counted in
// its book as a scheduled retry; it fires only if the book still grants the attempt.
import type { RetryBook } from "./retryBook";

export interface TimerClock {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export function createRetryTimer(clock: TimerClock) {
  let handle: unknown = null;
  let armedKey: string | null = null;
  let armedBook: RetryBook | null = null;
  let bookGeneration = 0;
  let generation = 0;

  function clear(): void {
    if (handle !== null) clock.clearTimeout(handle);
    handle = null;
    armedKey = null;
  }

  function cancel(): void {
    generation += 1;
    const book = armedBook;
    const wasArmed = handle !== null;
    clear();
    armedBook = null;
    if (wasArmed) book?.endScheduledRetry(bookGeneration);
  }

  function arm(key: string, delay: number, action: () => void, book: RetryBook): void {
    if (armedKey === key && handle !== null) return;
    if (book.interrupted || book.hasFired(key) || book.isNothing(key)) return;
    cancel();
    const mine = ++generation;
    armedKey = key;
    armedBook = book;
    bookGeneration = book.generation;
    book.startScheduledRetry();
    const ownGeneration = bookGeneration;
    handle = clock.setTimeout(() => {
      if (mine !== generation || armedKey !== key) return;
      handle = null;
      armedKey = null;
      armedBook = null;
      book.endScheduledRetry(ownGeneration);
      if (book.takeAttempt(key, ownGeneration)) action();
    }, delay);
  }

  return {
    arm,
    cancel,
    /** Arms again after a busy answer: the attempt is given back first. */
    rearm(key: string, delay: number, action: () => void, book: RetryBook): void {
      if (handle !== null || book.interrupted) return;
      book.releaseBusyAttempt(key);
      arm(key, delay, action, book);
    },
    armedFor: (key: string) => handle !== null && armedKey === key,
  };
}

export type RetryTimer = ReturnType<typeof createRetryTimer>;
