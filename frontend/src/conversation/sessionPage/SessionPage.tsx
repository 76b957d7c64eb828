// The agent pane's page of one session: leases the session's store, marks it viewed, and shows
// the header, status pills, the timer card, the transcript (or a friend session's conversation)
// and the composer, with the message navigator on request.
import { useSearchParams } from "@solidjs/router";
import { createEffect, createMemo, createSignal, on, onCleanup, onMount, Show, untrack, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { showToast } from "../../foundation/ui";
import { branchNavigatorRequest } from "../composer/slash/runSlashAction";
import {
  friendsConversationViewSeam, homeAccountFactsSeam, receptionSeam, SeamView, sessionComposerSeam,
  timerSessionCardSeam, viewedSeam, workspaceStoreSeam,
} from "../seams";
import type { SessionRuntimeStore } from "../session";
import { acquireSessionStore } from "../session/manager";
import { setSpeechErrorReporter } from "../speech";
import { MessageList } from "../transcript";
import { ModelChip, ThinkingChip, UsageMeter } from "../dock/SessionChips";
import { StatusDock } from "../dock/StatusDock";
import { clearCurrentSessionRef, setCurrentSessionRef } from "./currentSession";
import { MessageNavigator } from "./MessageNavigator";
import { SessionHeader } from "./SessionHeader";
import { SessionStatusPills } from "./SessionStatusPills";
import { createViewedMarker, isElementVisible } from "./viewedMarking";

export const isFriendSession = (sessionId: string, meta: Record<string, unknown> | null): boolean =>
  sessionId.startsWith("friend-") || Boolean(meta?.friend);

function TimerCard(props: { sessionId: string }): JSX.Element {
  const card = () => timerSessionCardSeam.get()(props.sessionId);
  return (
    <Show when={card()}>
      {(timer) => (
        <div class="mx-4 mt-2 rounded-md bg-panel-2 px-3 py-2 text-xs text-muted" data-testid="timer-session-card">
          {translate("timer.session.card", { name: timer().name, schedule: timer().schedule, n: timer().run, id: timer().timerId })}
        </div>
      )}
    </Show>
  );
}

/** Marks the session viewed whenever it is really on screen (see viewedMarking.ts). */
function useViewedMarking(store: SessionRuntimeStore, page: () => HTMLElement | undefined): void {
  let mounted = true;
  const facts = homeAccountFactsSeam.get();
  const updatedAt = () => {
    const value = store.meta()?.updatedAt;
    return typeof value === "number" ? value : null;
  };
  const marker = createViewedMarker({
    sessionId: store.sessionId,
    updatedAt: () => untrack(updatedAt),
    loadingInitial: () => untrack(store.loadingInitial),
    timelineLength: () => untrack(store.timeline).length,
    visible: () => isElementVisible(page()),
    mounted: () => mounted,
    facts,
    viewed: (id, time) => viewedSeam.get()(id, time),
  });
  const check = () => void marker.check();
  createEffect(
    on([() => facts.owner(), store.loadingInitial, updatedAt, () => store.timeline().length], () => queueMicrotask(check)),
  );
  onMount(() => {
    check();
    window.addEventListener("focus", check);
    document.addEventListener("visibilitychange", check);
    const route = page()?.closest("[data-agent-content-route]") ?? page()?.parentElement;
    const observer = new MutationObserver(check);
    if (route) observer.observe(route, { attributes: true, attributeFilter: ["inert", "aria-hidden"] });
    onCleanup(() => {
      mounted = false;
      observer.disconnect();
      window.removeEventListener("focus", check);
      document.removeEventListener("visibilitychange", check);
    });
  });
}

export function SessionPage(props: { sessionId: string }): JSX.Element {
  const sessionId = props.sessionId;
  const workspace = workspaceStoreSeam.get().current();
  const lease = acquireSessionStore(sessionId, workspace ? { workspace } : undefined);
  const store = lease.store;
  onCleanup(() => lease.release());
  let page: HTMLDivElement | undefined;

  createEffect(() => setCurrentSessionRef({ id: sessionId, title: store.title() }));
  onCleanup(() => clearCurrentSessionRef(sessionId));
  useViewedMarking(store, () => page);
  // A reply read aloud that fails after its first sound would otherwise just fall silent.
  onCleanup(setSpeechErrorReporter((error) => showToast(error.message, "error")));

  // The transcript and the composer hand the page their jump and focus functions.
  let jump: ((messageId: string) => void) | null = null;
  let focusComposer: (() => void) | null = null;
  const [searchParams, setSearchParams] = useSearchParams();
  onMount(() => {
    if (searchParams.focus === undefined) return;
    queueMicrotask(() => focusComposer?.());
    setSearchParams({ focus: undefined }, { replace: true, scroll: false });
  });

  const [navigatorOpen, setNavigatorOpen] = createSignal(false);
  createEffect(
    on(branchNavigatorRequest, (request) => request?.sessionId === sessionId && setNavigatorOpen(true), { defer: true }),
  );

  const ownSession = createMemo(() => receptionSeam.get().isOwnReception(store.meta()?.reception ?? null));
  const friend = () => isFriendSession(sessionId, store.meta());

  return (
    <div ref={page} class="relative flex h-full min-h-0 flex-col bg-canvas text-fg" data-testid="session-page" data-session-id={sessionId}>
      <Show when={ownSession()}>
        <SessionHeader store={store} />
        <SessionStatusPills store={store} />
        <TimerCard sessionId={sessionId} />
        <Show
          when={!friend()}
          fallback={<SeamView seam={friendsConversationViewSeam} props={{ sessionId, standalone: true }} />}
        >
          <div class="flex min-h-0 flex-1 flex-col" data-testid="session-transcript">
            <MessageList store={store} registerJump={(fn) => (jump = fn)} />
          </div>
          {/* The composer carries the status dock and the session's chips; until it lands the page shows them itself. */}
          <Show when={!sessionComposerSeam.isFilled()}>
            <div class="flex items-end gap-2 px-4 pb-1" data-testid="interim-dock-row">
              <div class="min-w-0 flex-1">
                <StatusDock store={store} />
              </div>
              <div class="flex shrink-0 items-center gap-1">
                <UsageMeter store={store} />
                <ModelChip store={store} />
                <ThinkingChip store={store} />
              </div>
            </div>
          </Show>
          <SeamView seam={sessionComposerSeam} props={{ store, registerFocus: (fn: () => void) => (focusComposer = fn) }} />
        </Show>
        <Show when={navigatorOpen()}>
          <MessageNavigator store={store} onClose={() => setNavigatorOpen(false)} onJump={(id) => jump?.(id)} />
        </Show>
      </Show>
    </div>
  );
}
