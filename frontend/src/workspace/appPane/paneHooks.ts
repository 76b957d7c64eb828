// Where the popout windows and the app-tab menus plug into the app pane. Each hook is optional:
// without it the pane does the plain thing (open the tab in place, reorder inside the strip, open
// the apps page from "+").
import type { PaneTab } from "./paneTabs";

export interface TabDragStart {
  tab: PaneTab;
  pointer: PointerEvent;
  element: HTMLElement;
}

export interface AppPaneHooks {
  /** Focuses the popout window that holds the app's tab; false when no popout holds it. */
  focusPopoutTab?(pluginId: string): boolean;
  /** Takes over a plugin tab's drag in the desktop shell (moving it into a popout window); true
   * when it did, false to let the strip reorder. */
  beginShellTabDrag?(start: TabDragStart): boolean;
  /** A right click on a tab. */
  openTabMenu?(tab: PaneTab, x: number, y: number): void;
  /** A right click on the strip's background, or the "+" button (`anchor` set). */
  openBlankMenu?(x: number, y: number, anchor?: HTMLElement): void;
  /** Retries an app's failed update (the failed-update view's button when the app is gone). */
  retryUpdate?(pluginId: string): void;
  /** The signed-in account changed ("changed") or refreshed its token ("refreshed"): the tab menu
   * and the access previews are cleared, or only invalidated. */
  accountChanged?(kind: "changed" | "refreshed"): void;
}

let hooks: AppPaneHooks = {};

export const appPaneHooks = (): AppPaneHooks => hooks;

/** Adds the given hooks; answers a function that takes them away again. */
export function registerAppPaneHooks(added: AppPaneHooks): () => void {
  const previous = hooks;
  hooks = { ...hooks, ...added };
  return () => {
    hooks = previous;
  };
}
