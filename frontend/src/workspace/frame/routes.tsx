// The route tables: the window's router (base "/agent") and the agent pane's in-memory router.
import { Route, type RouteSectionProps } from "@solidjs/router";
import type { JSX } from "solid-js";
import { SeamView, type Seam } from "../../foundation/seams/seam";
import { SessionRoute } from "../../conversation/sessionPage";
import { ArchiveView, SubagentView } from "../../conversation/subagents";
import { appsPageSeam, homePageSeam, messagesPageSeam, profilePageSeam, settingsPageSeam, timersPageSeam } from "../seams";

type PageSeam = Seam<(props: { path: string }) => JSX.Element>;

const page = (seam: PageSeam) => (props: RouteSectionProps) => (
  <SeamView seam={seam} props={{ get path() {
    return props.location.pathname + props.location.search;
  } }} />
);
// Paths whose content the agent pane shows: the window's router renders nothing for them.
const Nothing = () => null;

export function OuterRoutes(): JSX.Element {
  return (
    <>
      <Route path="/" component={Nothing} />
      <Route path="/timers" component={page(timersPageSeam)} />
      <Route path="/profile/:view?" component={page(profilePageSeam)} />
      <Route path={["/session/:id", "/session/:id/sub/:subagentId", "/session/:id/archive/:compactionId"]} component={Nothing} />
      <Route path="/settings/:section?" component={page(settingsPageSeam)} />
      <Route path="/apps/:tab?" component={page(appsPageSeam)} />
      <Route path="/messages/:peerId?" component={page(messagesPageSeam)} />
      <Route path="*" component={Nothing} />
    </>
  );
}

export function PaneRoutes(): JSX.Element {
  return (
    <>
      <Route path="/session/:id" component={SessionRoute} />
      <Route path="/session/:id/sub/:subagentId" component={SubagentView} />
      <Route path="/session/:id/archive/:compactionId" component={ArchiveView} />
      <Route path={["/", "*"]} component={page(homePageSeam)} />
    </>
  );
}
