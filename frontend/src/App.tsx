import { HashRouter, Route } from "@solidjs/router";
// Icons are imported one file each: the package barrel costs seconds of transform per test run.
import MessageSquare from "lucide-solid/icons/message-square";
import type { JSX } from "solid-js";

// The shell serves the app from a custom scheme without a history fallback, so routes live in
// the hash.
function Home(): JSX.Element {
  return (
    <main class="flex h-screen items-center justify-center gap-2 text-neutral-700" data-testid="home">
      <MessageSquare size={20} aria-hidden="true" />
      <span>Zuvi</span>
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
