// Width rules of the split between the agent pane (left) and the app pane (right), and the
// layout flag changes of the toggles. Pure: the layout component applies the results.

export const DIVIDER_WIDTH = 12;
export const DEFAULT_RATIO = 0.62;
export const MIN_RATIO = 0.05;
export const MAX_RATIO = 0.95;
/** Below this layout width only one pane is shown at a time ("single" mode). */
export const SPLIT_THRESHOLD = 1080;
export const KEY_STEP = 24;
export const KEY_STEP_LARGE = 64;
export const COLLAPSE_MARGIN = 64;
export const COLLAPSE_MARGIN_HELD = 32;
/** A divider released this close to the window's left edge makes the app pane fill the window. */
export const RELEASE_ZONE = 24;

export const STORAGE_KEYS = Object.freeze({
  rightPaneOpen: "zuvi_ext_right_pane_open",
  chatPaneWidth: "zuvi_ext_chat_pane_width",
  splitRatio: "zuvi_agent_split_ratio_v2",
});

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

export interface WidthBounds {
  /** The width shared by the two panes. */
  usable: number;
  /** Narrowest and widest chat pane. */
  min: number;
  max: number;
  /** What the app pane keeps at least. */
  reservedApp: number;
}

export function widthBounds(layoutWidth: number): WidthBounds {
  const usable = Math.max(1, layoutWidth - DIVIDER_WIDTH);
  const min = Math.min(360, Math.max(260, layoutWidth - 420 - DIVIDER_WIDTH));
  const reservedApp = Math.min(420, Math.max(300, layoutWidth - 360 - DIVIDER_WIDTH));
  const max = Math.max(min, layoutWidth - reservedApp - DIVIDER_WIDTH);
  return { usable, min, max, reservedApp };
}

export const clampChatWidth = (width: number, layoutWidth: number): number => {
  const { min, max } = widthBounds(layoutWidth);
  return Math.round(clamp(width, min, max));
};

export const ratioFromWidth = (width: number, layoutWidth: number): number =>
  clamp(width / widthBounds(layoutWidth).usable, MIN_RATIO, MAX_RATIO);

export const widthFromRatio = (ratio: number, layoutWidth: number): number =>
  clampChatWidth(ratio * widthBounds(layoutWidth).usable, layoutWidth);

export const isSingleMode = (layoutWidth: number): boolean => layoutWidth < SPLIT_THRESHOLD;

/** A stored ratio counts only strictly between 0 and 1; it is then clamped. */
export function parseStoredRatio(text: string | null): number | null {
  if (text === null || text.trim() === "") return null;
  const value = Number(text);
  if (!Number.isFinite(value) || value <= 0 || value >= 1) return null;
  return clamp(value, MIN_RATIO, MAX_RATIO);
}

export function parseStoredWidth(text: string | null): number | null {
  if (text === null || !/^\d+$/.test(text.trim())) return null;
  const value = Number(text.trim());
  return Number.isSafeInteger(value) && value > 0 ? value : null;
}

export const formatRatio = (ratio: number): string => ratio.toFixed(4);

/** Anything but "false" means open, absence too. */
export const parseStoredOpen = (text: string | null): boolean => text !== "false";

/**
 * The ratio the layout settles on at its first measurement: the stored ratio, else the ratio of a
 * stored width (not while in single mode: null, try again at the next measurement), else the
 * default.
 */
export function settleRatio(storedRatio: number | null, storedWidth: number | null, layoutWidth: number): number | null {
  if (storedRatio !== null) return storedRatio;
  if (storedWidth !== null) return isSingleMode(layoutWidth) ? null : ratioFromWidth(storedWidth, layoutWidth);
  return DEFAULT_RATIO;
}

export type SizeTier = "compact" | "regular" | "wide";
export const sizeTier = (width: number): SizeTier => (width < 840 ? "compact" : width < 1180 ? "regular" : "wide");

/** The layout flags the toggles change. */
export interface PaneFlags {
  rightPaneOpen: boolean;
  previewFullscreen: boolean;
  /** Fullscreen was switched on by the layout because the window is narrow. */
  automaticFullscreen: boolean;
}

export interface PaneContext {
  compact: boolean;
  standalone: boolean;
}

/** The app pane's button, and the hover shortcut over the agent pane. */
export function toggleAppPane(flags: PaneFlags, context: PaneContext): PaneFlags {
  const automatic = !flags.rightPaneOpen && context.compact && !context.standalone;
  const open = !flags.rightPaneOpen;
  let previewFullscreen = open ? flags.previewFullscreen : false;
  if (open && context.compact && !context.standalone) previewFullscreen = true;
  let automaticFullscreen = flags.automaticFullscreen;
  if (open && automatic) automaticFullscreen = true;
  if (!open) automaticFullscreen = false;
  return { rightPaneOpen: open, previewFullscreen, automaticFullscreen };
}

/** The fill button, and the hover shortcut over the app pane. */
export function toggleFill(flags: PaneFlags): PaneFlags {
  return {
    rightPaneOpen: flags.rightPaneOpen,
    previewFullscreen: flags.rightPaneOpen ? !flags.previewFullscreen : flags.previewFullscreen,
    automaticFullscreen: false,
  };
}

/** When a tab is opened or focused: a narrow window shows the app pane alone. */
export function revealAppPane(flags: PaneFlags, context: PaneContext): PaneFlags {
  if (context.standalone || !context.compact || flags.previewFullscreen) return flags;
  return { ...flags, previewFullscreen: true, automaticFullscreen: true };
}

export interface DragCollapse {
  appCollapsed: boolean;
  agentCollapsed: boolean;
}

/** While dragging to x: past the bounds by a margin the drag previews collapsing a pane; once
 * collapsed, a smaller margin keeps it so (no flicker at the line). */
export function dragCollapse(x: number, bounds: WidthBounds, previous: DragCollapse): DragCollapse {
  const appMargin = previous.appCollapsed ? COLLAPSE_MARGIN_HELD : COLLAPSE_MARGIN;
  const agentMargin = previous.agentCollapsed ? COLLAPSE_MARGIN_HELD : COLLAPSE_MARGIN;
  return { appCollapsed: x >= bounds.max + appMargin, agentCollapsed: x <= bounds.min - agentMargin };
}

export type DragOutcome = "fill-app" | "close-app" | "keep-width";

/** What a release of the divider means. */
export function dragReleaseOutcome(collapse: DragCollapse, pointerFromWindowLeft: number): DragOutcome {
  if (collapse.agentCollapsed || pointerFromWindowLeft <= RELEASE_ZONE) return "fill-app";
  if (collapse.appCollapsed) return "close-app";
  return "keep-width";
}
