// How the window's router and the agent pane's router stay in step. Pure decisions; the frame
// applies them.
import { isPendingSessionPath, isStandaloneRoute, normalizeAgentPath } from "./paths";

export interface NavigationRequest {
  replace?: boolean;
  scroll?: boolean;
  state?: unknown;
}

export interface OuterNavigation {
  to: string;
  replace: boolean;
  scroll?: boolean;
  state?: unknown;
}

/** The pane's first path: the window's path, unless that is a standalone page. */
export function initialPanePath(outerPath: string): string {
  const outer = normalizeAgentPath(outerPath);
  return isStandaloneRoute(outer) ? "/" : outer;
}

export interface PaneNavigationPlan {
  /** The normalised target. */
  target: string;
  /** Whether the pane's own history takes the target; a standalone target leaves it in place. */
  setInner: boolean;
  /** What the window's router does, if anything. */
  outer: OuterNavigation | null;
}

/** The agent pane asked to go to `target` while the window shows `outerPath`. */
export function planPaneNavigation(target: string, request: NavigationRequest, outerPath: string): PaneNavigationPlan {
  const to = normalizeAgentPath(target);
  const outer = normalizeAgentPath(outerPath);
  const targetStandalone = isStandaloneRoute(to);
  const outerStandalone = isStandaloneRoute(outer);
  const moveOuter = targetStandalone || !outerStandalone;
  return {
    target: to,
    setInner: !targetStandalone,
    outer: moveOuter
      ? { to, replace: Boolean(request.replace) || (targetStandalone && outerStandalone), scroll: request.scroll, state: request.state }
      : null,
  };
}

/** Navigating the window's router from a window event: replace between two standalone pages. */
export function planOuterNavigation(target: string, outerPath: string): OuterNavigation {
  const to = normalizeAgentPath(target);
  return { to, replace: isStandaloneRoute(to) && isStandaloneRoute(outerPath) };
}

export type PathReconciliation =
  | { kind: "none" }
  | { kind: "replace-outer"; to: string }
  | { kind: "replace-inner"; to: string };

/** After either path changed: the pending session's address follows the pane; any other
 * non-standalone address leads the pane. */
export function reconcilePaths(outerPath: string, innerPath: string): PathReconciliation {
  const outer = normalizeAgentPath(outerPath);
  const inner = normalizeAgentPath(innerPath);
  if (isPendingSessionPath(outer) && !isPendingSessionPath(inner)) return { kind: "replace-outer", to: inner };
  if (!isStandaloneRoute(outer) && outer !== inner) return { kind: "replace-inner", to: outer };
  return { kind: "none" };
}
