import { HashRouter, Route } from "@solidjs/router";
// Icons are imported one file each: the package barrel costs seconds of transform per test run.
import MessageSquare from "lucide-solid/icons/message-square";
import type { JSX } from "solid-js";

// The shell serves the app from a custom scheme without a history fallback, so routes live in
// the hash.
function Home(): JSX.Element {
  return (
    <main class="flex h-full min-h-screen items-center justify-center bg-canvas text-fg" data-testid="home">
      <div class="flex items-center gap-3 rounded-[var(--ma-radius)] bg-elevated px-5 py-4 shadow-lg ring-1 ring-white/5">
        <MessageSquare size={20} class="text-brand" aria-hidden="true" />
        <span class="text-sm font-medium">Zuvi</span>
      </div>
    </main>
  );
}

export function App(): JSX.Element {
  return (
    <HashRouter>
      <Route path="/" component={Home} />
    </HashRouter>
  );
}
