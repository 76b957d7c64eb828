// The agent pane's history: an in-memory stack of paths that the pane's router reads and writes.
// The pane asks to navigate through `set`; the workspace decides what really happens there
// (standalone pages go to the window's router instead), so `set` calls the `onSet` hook when one
// is given and `commit` is the plain stack write.
import { scrollToFragment } from "./scroll";

export interface PaneHistoryChange {
  value: string;
  replace?: boolean;
  scroll?: boolean;
  state?: unknown;
}

export type PaneHistoryListener = (value: string) => void;

export interface PaneHistory {
  get(): string;
  /** What the pane's router calls to navigate. */
  set(change: PaneHistoryChange): void;
  /** Writes the stack and notifies the listeners. */
  commit(change: PaneHistoryChange): void;
  back(): void;
  forward(): void;
  go(delta: number): void;
  listen(listener: PaneHistoryListener): () => void;
  /** The stack and the index, for tests and diagnostics. */
  snapshot(): { entries: readonly string[]; index: number };
}

export function createPaneHistory(initial = "/", onSet?: (change: PaneHistoryChange) => void): PaneHistory {
  const entries = [initial];
  let index = 0;
  const listeners = new Set<PaneHistoryListener>();
  const notify = () => {
    const value = entries[index]!;
    for (const listener of [...listeners]) listener(value);
  };

  const history: PaneHistory = {
    get: () => entries[index]!,
    set: (change) => (onSet ? onSet(change) : history.commit(change)),
    commit({ value, replace, scroll }) {
      if (replace) {
        entries[index] = value;
      } else {
        entries.splice(index + 1, entries.length - index - 1, value);
        index = entries.length - 1;
      }
      notify();
      if (scroll) scrollToFragment(value);
    },
    back: () => history.go(-1),
    forward: () => history.go(1),
    go(delta) {
      const next = Math.max(0, Math.min(index + delta, entries.length - 1));
      if (next === index) return;
      index = next;
      notify();
    },
    listen(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    snapshot: () => ({ entries: [...entries], index }),
  };
  return history;
}
