// What each kind of window renders. The workspace and the popout shell are separate chunks:
// a popout window never fetches the workspace, and the main window fetches it only once the
// sign-in gate lets it through.
import { lazy, Suspense, type JSX } from "solid-js";
import { AuthGuard } from "../foundation/auth/AuthGuard";
import { WindowChrome } from "../foundation/chrome";
import { ToastHost } from "../foundation/ui";

const AgentSplitShell = lazy(() => import("./MainWorkspace"));
const PopoutWindowShell = lazy(() => import("./PopoutWorkspace"));
const UpdateNotice = lazy(() => import("../workspace/UpdateNotice"));
const AppUpdateNotice = lazy(() => import("../apps/AppUpdateNotice"));

export function MainWindowTree(): JSX.Element {
  return (
    <>
      <WindowChrome />
      {/* The app-update card stacks above the desktop update card, never over it. */}
      <div class="zuvi-notice-stack">
        <AppUpdateNotice />
        <UpdateNotice />
      </div>
      <AuthGuard>
        <Suspense>
          <AgentSplitShell />
        </Suspense>
      </AuthGuard>
      <ToastHost />
    </>
  );
}

export function PopoutWindowTree(props: { label: string }): JSX.Element {
  return (
    <>
      <AuthGuard>
        <Suspense>
          <PopoutWindowShell label={props.label} />
        </Suspense>
      </AuthGuard>
      <ToastHost />
    </>
  );
}
