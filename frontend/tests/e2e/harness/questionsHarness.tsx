// Question and permission cards in the test bed: a real session store for a fake-engine session,
// fed by the window's event hub, with a card for each of its requests.
import { createMemo, For, Match, Switch } from "solid-js";
import { PermissionCard } from "../../../src/conversation/ask/PermissionCard";
import { QuestionCard } from "../../../src/conversation/ask/QuestionCard";
import { sharedPatternChecker } from "../../../src/conversation/ask/patternCheck";
import { createSessionRuntimeStore, type EngineEvent, type SessionRuntimeStore } from "../../../src/conversation/session";
import { agentEventHubState, onAgentEventHubState, retainAgentEventHub, subscribeSessionAgentEvents } from "../../../src/foundation/engine";
import { ToastHost } from "../../../src/foundation/ui/ToastHost";
import { conversation } from "./conversationHarness";

function Cards(props: { store: SessionRuntimeStore }) {
  const requests = createMemo(() => {
    props.store.internals.board.track("interactions");
    return [...props.store.internals.state.interactions].filter(([, record]) => !record.selectedByDrive).map(([id, record]) => ({ id, kind: record.kind }));
  }, undefined, { equals: (a, b) => JSON.stringify(a) === JSON.stringify(b) });
  return (
    <div class="flex min-h-screen flex-col gap-3 bg-canvas p-6 text-fg" data-testid="question-cards">
      <div class="flex max-w-[680px] flex-col gap-3">
        <For each={requests()}>
          {(request) => (
            <Switch>
              <Match when={request.kind === "question"}><QuestionCard store={props.store} requestId={request.id} /></Match>
              <Match when={request.kind === "permission"}><PermissionCard store={props.store} requestId={request.id} /></Match>
            </Switch>
          )}
        </For>
      </div>
      <ToastHost />
    </div>
  );
}

let current: { store: SessionRuntimeStore; stop: () => void } | null = null;

conversation.registerView("questions", (props) => <Cards store={props.store as SessionRuntimeStore} />);

export const questions = {
  /** Mounts the cards of a session's store, fed by the window's event hub; answers once the hub is open. */
  async open(session: { sessionId: string; workspace: string }): Promise<void> {
    current?.stop();
    retainAgentEventHub();
    const store = createSessionRuntimeStore(session.sessionId);
    const unsubscribe = subscribeSessionAgentEvents(session, (event) => store.applyEvent(event as unknown as EngineEvent));
    current = { store, stop: () => { unsubscribe(); store.dispose(); } };
    conversation.mount("questions", { store });
    if (agentEventHubState() === "open") return;
    await new Promise<void>((resolve) => {
      const stop = onAgentEventHubState((state) => {
        if (state !== "open") return;
        stop();
        resolve();
      });
    });
  },
  /** Runs the window's guarded pattern check and tells whether a 50 ms timer set before it fired
   * before the verdict came: a page kept free fires it first however loaded the machine is (both
   * timers run late alike, and the budget's own timer is due later), a page blocked by the match
   * only after. */
  async timedPatternCheck(pattern: string, value: string): Promise<{ verdict: boolean | null; timerFiredFirst: boolean; tookMs: number }> {
    const started = performance.now();
    let timerFired = false;
    const timer = new Promise<void>((resolve) => setTimeout(() => resolve(void (timerFired = true)), 50));
    const verdict = await sharedPatternChecker().check(pattern, value);
    const timerFiredFirst = timerFired;
    const tookMs = performance.now() - started;
    await timer;
    return { verdict, timerFiredFirst, tookMs };
  },
  resolved: (requestId: string) => structuredClone(current?.store.internals.state.interactions.get(requestId)?.resolved ?? null),
};
