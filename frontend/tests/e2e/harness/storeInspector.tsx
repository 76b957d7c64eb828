// Store inspector: a session runtime store leased from the page's session manager (which loads
// it, subscribes it to the window's engine event hub and repairs it after gaps and reconnects),
// shown as its compact projection (the same one the unit tests compute), so a browser test can
// compare what the page holds with what a script should produce.
import { createMemo } from "solid-js";
import { render } from "solid-js/web";
import { projectStore, type SessionRuntimeStore } from "../../../src/conversation/session";
import { acquireSessionStore } from "../../../src/conversation/session/manager";
import { releaseAgentEventHub, retainAgentEventHub } from "../../../src/foundation/engine";

export interface StoreInspector {
  store: SessionRuntimeStore;
  /** The projection as the page shows it. */
  projection(): unknown;
  close(): void;
}

function Inspector(props: { store: SessionRuntimeStore }) {
  const text = createMemo(() => {
    props.store.internals.board.track("all");
    return JSON.stringify(projectStore(props.store.internals.state), null, 1);
  });
  return (
    <section data-testid="store-inspector" data-session={props.store.sessionId}>
      <pre data-testid="store-projection" style={{ "font-size": "11px", "white-space": "pre-wrap", padding: "8px", margin: "0" }}>{text()}</pre>
    </section>
  );
}

let mounted: StoreInspector | null = null;

/** The lease loads the session's history itself; `load` is accepted for older callers. */
export function mountStoreInspector(target: { sessionId: string; workspace?: string; load?: boolean }): StoreInspector {
  retainAgentEventHub();
  const lease = acquireSessionStore(target.sessionId, target.workspace ? { workspace: target.workspace } : undefined);
  const store = lease.store;
  const unmount = render(() => <Inspector store={store} />, document.getElementById("root")!);
  mounted = {
    store,
    projection: () => projectStore(store.internals.state),
    close() {
      unmount();
      lease.release();
      releaseAgentEventHub();
    },
  };
  return mounted;
}

/** The inspector mounted last (for tests that drive its store from outside the mount call). */
export const currentStoreInspector = () => mounted;
