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
  /** Runs the window's guarded pattern check and tells how late a 50 ms timer set before it fired. */
  async timedPatternCheck(pattern: string, value: string): Promise<{ verdict: boolean | null; timerLateMs: number; tookMs: number }> {
    const started = performance.now();
    const timer = new Promise<number>((resolve) => setTimeout(() => resolve(performance.now() - started - 50), 50));
    const verdict = await sharedPatternChecker().check(pattern, value);
    return { verdict, timerLateMs: await timer, tookMs: performance.now() - started };
  },
  resolved: (requestId: string) => structuredClone(current?.store.internals.state.interactions.get(requestId)?.resolved ?? null),
};
