import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createRightPanel, RIGHT_PANEL_CLOSE_DELAY_MS } from "../../../src/friends/workspace/rightPanel";
import { friendsUi, resetFriendsUi } from "../../../src/friends/workspace/uiState";

describe("the conversation's side panel", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    resetFriendsUi();
  });
  afterEach(() => vi.useRealTimers());

  it("opens on hover when collapsed and closes only after the pointer stayed away for the delay", () => {
    const saved = vi.fn();
    const panel = createRightPanel(saved);
    panel.openRightPanelHover();
    expect(panel.rightPanelOpen()).toBe(true);
    panel.scheduleRightPanelLeave();
    vi.advanceTimersByTime(RIGHT_PANEL_CLOSE_DELAY_MS - 1);
    // Crossing from the toggle to the panel comes back in time: it stays open.
    panel.openRightPanelHover();
    vi.advanceTimersByTime(RIGHT_PANEL_CLOSE_DELAY_MS);
    expect(panel.rightPanelOpen()).toBe(true);
    panel.scheduleRightPanelLeave();
    vi.advanceTimersByTime(RIGHT_PANEL_CLOSE_DELAY_MS);
    expect(panel.rightPanelOpen()).toBe(false);
    expect(saved).not.toHaveBeenCalled();
  });

  it("pins from the header's toggle even while hovered, stays pinned when the pointer leaves, and saves the mode", () => {
    const saved = vi.fn();
    const panel = createRightPanel(saved);
    panel.openRightPanelHover();
    panel.toggleRightPanelButton();
    expect(friendsUi.rightPanelMode).toBe("pinned");
    panel.scheduleRightPanelLeave();
    vi.advanceTimersByTime(RIGHT_PANEL_CLOSE_DELAY_MS * 2);
    expect(panel.rightPanelOpen()).toBe(true);
    panel.collapseRightPanel();
    expect([friendsUi.rightPanelMode, panel.rightPanelOpen()]).toEqual(["collapsed", false]);
    expect(saved).toHaveBeenCalledTimes(2);
  });
});
