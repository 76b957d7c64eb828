// A list the friends bridge serves in pages: the first page on (re)load, the next one on `more`.
// Only the newest load counts, so a reload started while "more" was running wins. A list belongs
// to the signed-in account: after a switch a shown list starts again for the new one.
import { createSignal } from "solid-js";
import { itemsOf, textField } from "../../workspace/records";
import { reloadOnOwnerSwitch } from "../ownerSwitch";

export interface CursorPage<T> {
  items: T[];
  nextCursor: string | null;
}

/** The page of a friends command answer: its items and `nextCursor`. */
export function readPage<T>(answer: unknown, read: (record: Record<string, unknown>) => T | null): CursorPage<T> {
  const items = itemsOf<Record<string, unknown>>(answer)
    .map(read)
    .filter((item): item is T => item !== null);
  return { items, nextCursor: textField(answer, "nextCursor") };
}

export function createCursorList<T>(fetchPage: (cursor: string | null) => Promise<CursorPage<T>>) {
  const [items, setItems] = createSignal<T[] | null>(null);
  const [cursor, setCursor] = createSignal<string | null>(null);
  const [failed, setFailed] = createSignal(false);
  const [loading, setLoading] = createSignal(false);
  let generation = 0;

  async function run(from: string | null): Promise<void> {
    const at = ++generation;
    setLoading(true);
    try {
      const page = await fetchPage(from);
      if (at !== generation) return;
      setItems((now) => (from === null ? page.items : [...(now ?? []), ...page.items]));
      setCursor(page.nextCursor);
      setFailed(false);
    } catch {
      if (at === generation) setFailed(true);
    } finally {
      if (at === generation) setLoading(false);
    }
  }

  function clear() {
    generation += 1;
    setItems(null);
    setCursor(null);
    setFailed(false);
    setLoading(false);
  }

  reloadOnOwnerSwitch(() => {
    if (items() === null && !loading()) return;
    clear();
    void run(null);
  });

  return {
    items,
    failed,
    loading,
    hasMore: () => cursor() !== null,
    reload: () => run(null),
    more: () => (cursor() === null ? Promise.resolve() : run(cursor())),
    /** Forgets the list (the next reload starts empty). */
    clear,
  };
}
