// A clock whose time moves only when the test says so; timers are injected into the code under
// test while sockets and promises stay real.

interface Timer {
  at: number;
  every?: number;
  fn: () => void;
}

export interface ManualClock {
  now(): number;
  setTimer(fn: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
  setRepeating(fn: () => void, ms: number): unknown;
  clearRepeating(handle: unknown): void;
  /** Moves time forward, firing due timers in order and letting I/O run between them. */
  advance(ms: number): Promise<void>;
  pendingDelays(): number[];
}

export const flushIo = () => new Promise((resolve) => setTimeout(resolve, 5));

export async function until(condition: () => boolean | Promise<boolean>, timeoutMs = 8000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!(await condition())) {
    if (Date.now() > deadline) throw new Error("condition not met in time");
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

export function createManualClock(start = 1_000_000): ManualClock {
  let now = start;
  let nextId = 1;
  const timers = new Map<number, Timer>();
  const add = (fn: () => void, ms: number, every?: number) => {
    const id = nextId++;
    timers.set(id, { at: now + ms, fn, ...(every !== undefined ? { every } : {}) });
    return id;
  };
  return {
    now: () => now,
    setTimer: (fn, ms) => add(fn, ms),
    clearTimer: (handle) => void timers.delete(handle as number),
    setRepeating: (fn, ms) => add(fn, ms, ms),
    clearRepeating: (handle) => void timers.delete(handle as number),
    async advance(ms) {
      const target = now + ms;
      for (;;) {
        let dueId: number | undefined;
        let due: Timer | undefined;
        for (const [id, timer] of timers) {
          if (timer.at <= target && (!due || timer.at < due.at)) {
            due = timer;
            dueId = id;
          }
        }
        if (!due || dueId === undefined) break;
        now = due.at;
        if (due.every !== undefined) due.at += due.every;
        else timers.delete(dueId);
        due.fn();
        await flushIo();
      }
      now = target;
      await flushIo();
    },
    pendingDelays: () => [...timers.values()].filter((t) => t.every === undefined).map((t) => t.at - now),
  };
}
