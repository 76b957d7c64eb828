// What each kind of window renders. The workspace and the popout shell are separate chunks:
// a popout window never fetches the workspace, and the main window fetches it only once the
// sign-in gate lets it through.
import { lazy, Suspense, type JSX } from "solid-js";
import { WindowChrome } from "../chrome";
import { ToastHost } from "../ui";

const AgentSplitShell = lazy(() => import("../../workspace/AgentSplitShell"));
const PopoutWindowShell = lazy(() => import("../../workspace/PopoutWindowShell"));
const UpdateNotice = lazy(() => import("../../workspace/UpdateNotice"));
const AppUpdateNotice = lazy(() => import("../../apps/AppUpdateNotice"));

/** The sign-in gate's place in both trees. */
export type Gate = (props: { children: JSX.Element }) => JSX.Element;

export function MainWindowTree(props: { gate: Gate }): JSX.Element {
  const Gate = props.gate;
  return (
    <>
      <WindowChrome />
      <UpdateNotice />
      <AppUpdateNotice />
      <Gate>
        <Suspense>
          <AgentSplitShell />
        </Suspense>
      </Gate>
      <ToastHost />
    </>
  );
}

export function PopoutWindowTree(props: { gate: Gate; label: string }): JSX.Element {
  const Gate = props.gate;
  return (
    <>
      <Gate>
        <Suspense>
          <PopoutWindowShell label={props.label} />
        </Suspense>
      </Gate>
      <ToastHost />
    </>
  );
}
