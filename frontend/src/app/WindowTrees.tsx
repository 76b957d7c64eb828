// What each kind of window renders. The workspace and the popout shell are separate chunks:
// a popout window never fetches the workspace, and the main window fetches it only once the
// sign-in gate lets it through.
import { createComponent, createResource, lazy, Show, type Component, type JSX } from "solid-js";
import { AuthGuard } from "../foundation/auth/AuthGuard";
import { WindowChrome } from "../foundation/chrome";
import { ToastHost } from "../foundation/ui";

/**
 * A window's shell, drawn once its chunk has loaded. Deliberately not `lazy` under a `Suspense`:
 * such a boundary also catches every resource read later inside the shell that has no boundary
 * of its own (a code block's highlighting while a reply streams, a chip's figures), and while
 * one loads it takes the whole shell out of the page, which resets every scroll position in it
 * (the transcript jumped to its top and stopped following).
 */
function loadedShell<P extends object>(load: () => Promise<{ default: Component<P> }>): Component<P> {
  return (props) => {
    const [chunk] = createResource(load);
    return <Show when={chunk()}>{(loaded) => createComponent(loaded().default, props)}</Show>;
  };
}

const AgentSplitShell = loadedShell(() => import("./MainWorkspace"));
const PopoutWindowShell = loadedShell(() => import("./PopoutWorkspace"));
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
        <AgentSplitShell />
      </AuthGuard>
      <ToastHost />
    </>
  );
}

export function PopoutWindowTree(props: { label: string }): JSX.Element {
  return (
    <>
      <AuthGuard>
        <PopoutWindowShell label={props.label} />
      </AuthGuard>
      <ToastHost />
    </>
  );
}
