// Which apps show their phone preview instead of their desktop page, and the page each preview
// last reported. The app pane lets only its active app keep a preview.
import { createSignal } from "solid-js";

export interface PhonePage {
  pageId: string;
  path: string;
}

const [shown, setShown] = createSignal<ReadonlySet<string>>(new Set());
const pages = new Map<string, PhonePage>();

export const mobilePreviews = {
  /** Reactive. */
  has: (id: string): boolean => shown().has(id),
  toggle(id: string): void {
    const next = new Set(shown());
    if (!next.delete(id)) next.add(id);
    setShown(next);
  },
  /** Removes every other app (all apps when null). */
  keepOnly(id: string | null): void {
    const current = shown();
    if ([...current].every((other) => other === id)) return;
    setShown(new Set(id !== null && current.has(id) ? [id] : []));
  },
  /** Switches the app's preview on when it is off. */
  show(id: string): void {
    if (!shown().has(id)) mobilePreviews.toggle(id);
  },
  pageOf: (id: string): PhonePage | null => pages.get(id) ?? null,
  setPage(id: string, page: PhonePage | null): void {
    if (page) pages.set(id, page);
    else pages.delete(id);
  },
};

export function resetMobilePreviewsForTests(): void {
  setShown(new Set<string>());
  pages.clear();
}
