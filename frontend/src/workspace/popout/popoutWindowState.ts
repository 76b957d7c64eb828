// A popout window's own state: the tabs the main window gave it and which one shows. The main
// window holds the truth; this only mirrors its last window-state and the user's clicks.
import { createSignal } from "solid-js";

export function createPopoutWindowState() {
  const [tabIds, setTabIds] = createSignal<string[]>([]);
  const [activeTabId, setActiveTabId] = createSignal<string | null>(null);
  const [connected, setConnected] = createSignal(false);

  return {
    tabIds,
    activeTabId,
    /** True once a window-state for this window has arrived. */
    connected,
    /** Takes a window-state: the active tab stays while still present, else the given one, else
     * the first. Answers false when the list is empty (the window is to close). */
    apply(ids: readonly string[], active: string | null): boolean {
      const list = ids.filter((id) => typeof id === "string" && id !== "");
      setConnected(true);
      setTabIds(list);
      const keep = activeTabId();
      setActiveTabId(keep && list.includes(keep) ? keep : active && list.includes(active) ? active : (list[0] ?? null));
      return list.length > 0;
    },
    activate(tabId: string): boolean {
      if (!tabIds().includes(tabId)) return false;
      setActiveTabId(tabId);
      return true;
    },
    /** Moves a tab to `index` among the others; answers the new order. */
    reorder(tabId: string, index: number): string[] {
      const rest = tabIds().filter((id) => id !== tabId);
      if (rest.length === tabIds().length) return tabIds();
      rest.splice(Math.max(0, Math.min(rest.length, index)), 0, tabId);
      setTabIds(rest);
      return rest;
    },
  };
}
