// Navigation from a composer: through the agent pane's router, which sends standalone pages
// (settings, timers…) to the window's router and replaces the entry between two of them.
import { useNavigate } from "@solidjs/router";

export type ComposerNavigate = (path: string) => void;

export function useComposerNavigate(): ComposerNavigate {
  try {
    const navigate = useNavigate();
    return (path) => navigate(path);
  } catch {
    // Outside a router (a composer shown on its own) there is nowhere to go.
    return (path) => console.warn(`[agent] composer navigation to ${path} needs a router`);
  }
}
