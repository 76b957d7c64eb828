// Stand-in for the popout window's own shell (one app tab outside the main window). The entry
// module loads it lazily in popout windows only.
import type { JSX } from "solid-js";

export default function PopoutWindowShell(props: { label: string }): JSX.Element {
  return (
    <main class="flex h-full min-h-0 flex-1 items-center justify-center bg-canvas text-fg" data-testid="popout-placeholder">
      <span class="text-sm text-muted">The popout window of {props.label} comes here.</span>
    </main>
  );
}
