// The conversation's side panel: pinned open, or (collapsed) shown while the pointer is over it
// or its toggle. Leaving starts a short close delay so the pointer can cross the gap between the
// toggle and the panel without the panel flickering shut.
import { createSignal } from "solid-js";
import { friendsUi, setFriendsUi } from "./uiState";

export const RIGHT_PANEL_CLOSE_DELAY_MS = 240;

export function createRightPanel(savePreferences: () => void) {
  const [hovered, setHovered] = createSignal(false);
  let leaveTimer: ReturnType<typeof setTimeout> | undefined;

  const cancelLeave = () => {
    clearTimeout(leaveTimer);
    leaveTimer = undefined;
  };
  const setMode = (mode: "collapsed" | "pinned") => {
    setFriendsUi({ rightPanelMode: mode });
    savePreferences();
  };

  return {
    rightPanelMode: () => friendsUi.rightPanelMode,
    /** Whether the panel shows now: pinned, or opened by hover and not yet closed. */
    rightPanelOpen: () => friendsUi.rightPanelMode === "pinned" || hovered(),
    toggleRightPanelPin(): void {
      cancelLeave();
      const pinned = friendsUi.rightPanelMode === "pinned";
      setMode(pinned ? "collapsed" : "pinned");
      setHovered(false);
    },
    collapseRightPanel(): void {
      cancelLeave();
      setHovered(false);
      if (friendsUi.rightPanelMode !== "collapsed") setMode("collapsed");
    },
    openRightPanelHover(): void {
      cancelLeave();
      if (friendsUi.rightPanelMode === "collapsed") setHovered(true);
    },
    scheduleRightPanelLeave(): void {
      cancelLeave();
      if (friendsUi.rightPanelMode !== "collapsed") return;
      leaveTimer = setTimeout(() => {
        leaveTimer = undefined;
        setHovered(false);
      }, RIGHT_PANEL_CLOSE_DELAY_MS);
    },
    /** The header's toggle: an open panel (pinned or hovered) closes; a closed one pins open. */
    toggleRightPanelButton(): void {
      const open = friendsUi.rightPanelMode === "pinned" || hovered();
      cancelLeave();
      setHovered(false);
      setMode(open ? "collapsed" : "pinned");
    },
    dispose: cancelLeave,
  };
}
