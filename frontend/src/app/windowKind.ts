// Which tree a window renders, and the main window's route fix-up.

export type WindowKind = { kind: "main" } | { kind: "popout"; label: string };

/** A window whose "popout-window" query value begins with "popout:" is that popout. */
export function windowKindOf(search: string): WindowKind {
  const label = new URLSearchParams(search).get("popout-window");
  return label !== null && label.startsWith("popout:") ? { kind: "popout", label } : { kind: "main" };
}

/**
 * The URL a main window's history entry is replaced with so that it lands in the agent
 * routes, keeping its fragment; null when it is already there or the window is a popout.
 */
export function agentRouteFixup(kind: WindowKind, pathname: string, hash: string): string | null {
  if (kind.kind !== "main") return null;
  if (pathname === "/agent" || pathname.startsWith("/agent/")) return null;
  return `/agent${hash}`;
}

/** Moves a main window into the agent routes without a reload (the history entry is replaced). */
export function fixMainWindowRoute(kind: WindowKind, location: Location = window.location, history: History = window.history): void {
  const target = agentRouteFixup(kind, location.pathname, location.hash);
  if (target !== null) history.replaceState(history.state, "", target);
}
