// Stand-in for the desktop update notice of the main window (progress and restart prompt of a
// shell update). Renders nothing visible until the update client exists.
import type { JSX } from "solid-js";

export default function UpdateNotice(): JSX.Element {
  return (
    <div hidden data-testid="update-notice-placeholder">
      The desktop update notice comes here.
    </div>
  );
}
