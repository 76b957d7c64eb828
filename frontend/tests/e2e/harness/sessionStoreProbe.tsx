// What the session route of the submission view shows: the compact projection of the session's
// store, leased from the window's session manager as a session page would.
import { createMemo, onCleanup } from "solid-js";
import { projectStore } from "../../../src/conversation/session";
import { acquireSessionStore } from "../../../src/conversation/session/manager";

export function SessionStoreProbe(props: { sessionId: string }) {
  const lease = acquireSessionStore(props.sessionId);
  onCleanup(() => lease.release());
  const text = createMemo(() => {
    lease.store.internals.board.track("all");
    return JSON.stringify(projectStore(lease.store.internals.state));
  });
  return <pre data-testid="store-projection">{text()}</pre>;
}
