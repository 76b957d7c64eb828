// The agent pane's route "/session/:id": the pending page for "__pending__", else a session page
// made anew whenever the id changes (the id read back decoded).
import { useParams } from "@solidjs/router";
import { Match, Switch, type JSX } from "solid-js";
import { keyed } from "./keyed";
import { isPendingSessionId, PendingSessionPage } from "../submission/PendingSessionPage";
import { SessionPage } from "./SessionPage";
import { routeId } from "./sessionPaths";

export function SessionRoute(): JSX.Element {
  const params = useParams<{ id: string }>();
  return (
    <Switch>
      <Match when={isPendingSessionId(params.id)}>
        <PendingSessionPage />
      </Match>
      <Match when={params.id}>{keyed(() => routeId(params.id), (id) => <SessionPage sessionId={id} />)}</Match>
    </Switch>
  );
}
