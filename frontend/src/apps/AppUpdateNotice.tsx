// Stand-in for the marketplace app-update notice of the main window (updates of installed
// mini-apps). Renders nothing visible until the marketplace client exists.
import type { JSX } from "solid-js";

export default function AppUpdateNotice(): JSX.Element {
  return (
    <div hidden data-testid="app-update-notice-placeholder">
      The marketplace app-update notice comes here.
    </div>
  );
}
