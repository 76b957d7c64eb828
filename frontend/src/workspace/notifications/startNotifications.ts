// Starts the session notifications, the pending-request counter and the notification-click
// listener once per page, when the kernel gate lets the workspace in.
import { isDesktopRuntime, listenShellEvent, sendDesktopNotification, SHELL_EVENTS } from "../../foundation/bridge";
import { agentApi, onAgentEventGap, onAgentEventHubState, onOwnerChange, subscribeAgentEvents, type AgentEventSubscriber } from "../../foundation/engine";
import type { EventEnvelope, EventSink } from "../../foundation/sse";
import { getSetting } from "../../foundation/settings";
import { fillStartupStep } from "../kernel/startupSteps";
import { playNotificationTone } from "./notificationTone";
import { applyPendingRequestEvent, clearPendingRequests, loadPendingRequests, rebuildPendingRequests } from "./pendingRequests";
import { createSessionNotificationProducers, type SessionNotificationDeps } from "./sessionNotifications";

export const OPEN_SESSION_EVENT = "zuvi:open-session";

function openSession(sessionId: string): void {
  window.focus();
  window.dispatchEvent(new CustomEvent(OPEN_SESSION_EVENT, { detail: sessionId }));
}

/** The digest comes from the conversation's speech output, loaded only when a reply needs one. */
async function spokenDigest(key: string, text: string): Promise<string> {
  const { narrationDigest } = await import("../../conversation/speech/narrationDigest");
  return narrationDigest(key, text);
}

const windowDeps: SessionNotificationDeps = {
  setting: (path) => getSetting(path),
  documentFocused: () => typeof document !== "undefined" && document.hasFocus(),
  now: () => Date.now(),
  getSession: (sessionId, signal) => agentApi.getSession!(sessionId, { signal }),
  getMessages: (sessionId, signal) => agentApi.getMessages!(sessionId, { limit: 30 }, { signal }),
  digest: spokenDigest,
  notify: (note, signal) => sendDesktopNotification(note, signal),
  playTone: (kind, signal) => playNotificationTone(kind, signal),
  openSession,
};

function sinkProducer(eventSinks: (event: EventEnvelope) => EventSink[]): AgentEventSubscriber {
  return Object.assign(() => undefined, { eventSinks });
}

let producers: ReturnType<typeof createSessionNotificationProducers> | null = null;
const started = new Set<string>();
function once(name: string, start: () => void): void {
  if (started.has(name)) return;
  started.add(name);
  start();
}
const windowProducers = () => (producers ??= createSessionNotificationProducers(windowDeps));

export function startSessionEndNotifications(): void {
  once("sessionEnd", () => subscribeAgentEvents(sinkProducer(windowProducers().sessionEnd)));
}

export function startPendingInteractionNotifications(): void {
  once("pendingInteraction", () => subscribeAgentEvents(sinkProducer(windowProducers().pendingInteraction)));
}

export function startPendingRequestCounter(): Promise<void> {
  if (started.has("pendingRequests")) return Promise.resolve();
  started.add("pendingRequests");
  const sources = {
    listPendingPermissions: () => agentApi.listPendingPermissions!(),
    listPendingQuestions: () => agentApi.listPendingQuestions!(),
  };
  subscribeAgentEvents((event) => applyPendingRequestEvent(event));
  // Events may have been missed: ask the engine again for what is open.
  onAgentEventGap(() => void rebuildPendingRequests(sources));
  let lastState = "";
  onAgentEventHubState((state) => {
    if (state === "open" && lastState === "reconnecting") void rebuildPendingRequests(sources);
    lastState = state;
  });
  onOwnerChange(() => {
    clearPendingRequests();
    void rebuildPendingRequests(sources);
  });
  return loadPendingRequests(sources);
}

/** The shell's notification clicks open their session; outside the shell nothing happens. */
export async function listenNotificationClicks(): Promise<void> {
  if (started.has("clicks") || !isDesktopRuntime()) return;
  started.add("clicks");
  try {
    await listenShellEvent<{ sessionId?: unknown } | undefined>(SHELL_EVENTS.notificationClick, (payload) => {
      const sessionId = payload?.sessionId;
      if (typeof sessionId === "string" && sessionId.trim() !== "") {
        window.dispatchEvent(new CustomEvent(OPEN_SESSION_EVENT, { detail: sessionId }));
      }
    });
  } catch {
    // without the subscription a click only raises the window
  }
}

fillStartupStep("sessionNotifications", () => {
  startSessionEndNotifications();
  startPendingInteractionNotifications();
  return startPendingRequestCounter();
});
fillStartupStep("notificationClick", () => listenNotificationClicks());
