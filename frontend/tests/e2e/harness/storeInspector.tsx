// Store inspector: a session runtime store fed live by the window's engine event hub, shown as
// its compact projection (the same one the unit tests compute), so a browser test can compare
// what the page holds with what a script should produce.
import { createMemo } from "solid-js";
import { render } from "solid-js/web";
import { createSessionRuntimeStore, projectStore, type EngineEvent, type SessionRuntimeStore } from "../../../src/conversation/session";
import { releaseAgentEventHub, retainAgentEventHub, subscribeSessionAgentEvents, type AgentEventSubscriber } from "../../../src/foundation/engine";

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

/** `load`: fill the store from history first (a session opened after its turn ran). */
export function mountStoreInspector(target: { sessionId: string; workspace?: string; load?: boolean }): StoreInspector {
  const store = createSessionRuntimeStore(target.sessionId);
  const subscriber: AgentEventSubscriber = Object.assign(() => {}, {
    // The hub hands over parsed envelopes; the store reads their fields one by one.
    eventSinks: (event: Parameters<AgentEventSubscriber>[0]) => store.eventApplicationSinks(event as unknown as EngineEvent),
  });
  const unsubscribe = subscribeSessionAgentEvents({ sessionId: target.sessionId, ...(target.workspace ? { workspace: target.workspace } : {}) }, subscriber);
  if (target.load) void store.loadInitial();
  retainAgentEventHub();
  const unmount = render(() => <Inspector store={store} />, document.getElementById("root")!);
  return {
    store,
    projection: () => projectStore(store.internals.state),
    close() {
      unmount();
      unsubscribe();
      releaseAgentEventHub();
      store.dispose();
    },
  };
}
