// Sound and desktop notifications when a session ends or asks the user something while the
// window is not in front. Both producers hand the event hub sinks, so each step runs under the
// event ledger's rules and stops as soon as the event's scope is closed.
import type { DesktopNotification } from "../../foundation/bridge";
import type { EventEnvelope, EventSink, FrameIdentity } from "../../foundation/sse";
import { translate } from "../../foundation/i18n";
import { clipNotificationText, lastAssistantText, sessionNotificationTag } from "./notificationText";
import type { NotificationToneKind } from "./notificationTone";

export const PENDING_THROTTLE_MS = 10_000;
export const NOTIFICATION_SETTINGS = {
  sessionEnd: "notifications.sessionEnd",
  pendingInteraction: "notifications.pendingInteraction",
  sound: "notifications.sound",
} as const;

export interface SessionNotificationDeps {
  setting(path: string): unknown;
  documentFocused(): boolean;
  now(): number;
  getSession(sessionId: string, signal: AbortSignal): Promise<unknown>;
  getMessages(sessionId: string, signal: AbortSignal): Promise<unknown>;
  /** The spoken digest of a reply under a cache key. */
  digest(key: string, text: string): Promise<string>;
  notify(note: DesktopNotification, signal: AbortSignal): Promise<unknown>;
  playTone(kind: NotificationToneKind, signal: AbortSignal): Promise<unknown>;
  /** What the web fallback's click does. */
  openSession(sessionId: string): void;
}

type NotificationState = "completed" | "error" | "pending";
const STATE_TITLES: Record<NotificationState, string> = {
  completed: "notify.sessionCompleted",
  error: "notify.sessionError",
  pending: "notify.needsAttention",
};

function checkOpen(signal: AbortSignal): void {
  if (signal.aborted) throw new Error("event_scope_closed");
}

const isOn = (value: unknown) => value !== false;
const text = (value: unknown) => (typeof value === "string" ? value.trim() : "");
const dataOf = (event: EventEnvelope): Record<string, unknown> => {
  const data = (event as { data?: unknown }).data;
  return data && typeof data === "object" ? (data as Record<string, unknown>) : {};
};
const sessionOf = (event: EventEnvelope) => (typeof event.sessionId === "string" ? event.sessionId : "");

// A notification or tone that fails (no notification service, no audio) is only logged: thrown
// out of the sink it would mark the event stream dirty and force a resync for nothing.
function sink(id: string, apply: (signal: AbortSignal) => Promise<unknown>): EventSink {
  return {
    id,
    idempotent: false,
    apply: async (_frame, identity: FrameIdentity) => {
      checkOpen(identity.signal);
      try {
        await apply(identity.signal);
      } catch (error) {
        checkOpen(identity.signal);
        console.warn(`[notifications] ${id} failed`, error);
      }
    },
  };
}

export function createSessionNotificationProducers(deps: SessionNotificationDeps) {
  const lastPending = new Map<string, number>();
  const enabled = (path: string) => isOn(deps.setting(path));

  /** The session's title, else its id; asked once per event and shared by its sinks. */
  function titleOnce(sessionId: string): (signal: AbortSignal) => Promise<string> {
    let asked: Promise<string> | null = null;
    return (signal) => {
      asked ??= deps.getSession(sessionId, signal).then(
        (session) => text((session as { title?: unknown } | null)?.title) || sessionId,
        () => sessionId,
      );
      return asked;
    };
  }

  function note(sessionId: string, state: NotificationState, subtitle: string, body: string): DesktopNotification {
    return {
      title: translate(STATE_TITLES[state]),
      subtitle,
      body,
      sessionId,
      state,
      tag: sessionNotificationTag(sessionId),
      onClick: () => deps.openSession(sessionId),
    };
  }

  function sessionEnd(event: EventEnvelope): EventSink[] {
    const sessionId = sessionOf(event);
    const data = dataOf(event);
    if (event.type !== "session.status" || !sessionId || data.status !== "idle") return [];
    const reason = data.reason;
    if (reason !== "completed" && reason !== "error") return [];
    if (!enabled(NOTIFICATION_SETTINGS.sessionEnd)) return [];
    const sinks: EventSink[] = [];
    if (enabled(NOTIFICATION_SETTINGS.sound)) {
      sinks.push(sink("sound", (signal) => deps.playTone(reason === "error" ? "error" : "info", signal)));
    }
    if (deps.documentFocused()) return sinks;
    const title = titleOnce(sessionId);
    sinks.push(
      sink("skeleton", async (signal) => {
        const name = await title(signal);
        checkOpen(signal);
        await deps.notify(note(sessionId, reason, name, name), signal);
      }),
      sink("digest", async (signal) => {
        const name = await title(signal);
        checkOpen(signal);
        const reply = await deps.getMessages(sessionId, signal).then(lastAssistantText, () => "");
        checkOpen(signal);
        if (!reply) return;
        let digest: string;
        try {
          digest = clipNotificationText(await deps.digest(`notify:${sessionId}`, reply));
        } catch {
          return;
        }
        checkOpen(signal);
        if (!digest || digest === name) return;
        await deps.notify(note(sessionId, reason, name, digest), signal);
      }),
    );
    return sinks;
  }

  function pendingInteraction(event: EventEnvelope): EventSink[] {
    const sessionId = sessionOf(event);
    if ((event.type !== "question.requested" && event.type !== "permission.requested") || !sessionId) return [];
    const now = deps.now();
    const last = lastPending.get(sessionId);
    const fresh = last === undefined || now - last >= PENDING_THROTTLE_MS;
    const pending = enabled(NOTIFICATION_SETTINGS.pendingInteraction);
    const sound = pending && enabled(NOTIFICATION_SETTINGS.sound) && fresh;
    const notify = pending && !deps.documentFocused() && fresh;
    if (!sound && !notify) return [];
    const sinks: EventSink[] = [
      sink("throttle", async () => {
        lastPending.set(sessionId, now);
      }),
    ];
    if (sound) sinks.push(sink("sound", (signal) => deps.playTone("info", signal)));
    if (notify) {
      const data = dataOf(event);
      const parts = event.type === "permission.requested" ? [text(data.title)] : [text(data.title), text(data.body)];
      const body = clipNotificationText(parts.filter(Boolean).join("\n"));
      const title = titleOnce(sessionId);
      sinks.push(
        sink("notification", async (signal) => {
          const name = await title(signal);
          checkOpen(signal);
          await deps.notify(note(sessionId, "pending", name, body || name), signal);
        }),
      );
    }
    return sinks;
  }

  return { sessionEnd, pendingInteraction };
}
