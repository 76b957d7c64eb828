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
    /** The panel's own pin button: pinning keeps it open, unpinning leaves it open while hovered. */
    toggleRightPanelPin(): void {
      cancelLeave();
      const pinned = friendsUi.rightPanelMode === "pinned";
      setMode(pinned ? "collapsed" : "pinned");
      setHovered(pinned);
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
    /** The header's toggle: a pinned panel collapses; otherwise (even one open by hover, which
     * the pointer on the toggle itself opens) it pins open. */
    toggleRightPanelButton(): void {
      cancelLeave();
      setHovered(false);
      setMode(friendsUi.rightPanelMode === "pinned" ? "collapsed" : "pinned");
    },
    dispose: cancelLeave,
  };
}
