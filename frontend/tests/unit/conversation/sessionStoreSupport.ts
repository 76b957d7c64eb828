// Small builders for session-store tests: events, a store with a manual clock and a manual frame
// scheduler, and a record of its toasts.
import {
  createSessionRuntimeStore, projectStore, type EngineEvent, type StoreProjection, type SessionRuntimeStore, type SessionRuntimeStoreOptions, type SessionStoreSeams,
} from "../../../src/conversation/session";

export const SESSION = "ses_1";

export function ev(type: string, data: Record<string, unknown> = {}, extra: Partial<EngineEvent> = {}): EngineEvent {
  return { type, sessionId: SESSION, data, ...extra };
}

export const text = (id: string, value: string) => ({ id, kind: "text", text: value });

export const assistant = (id: string, parts: unknown[] = [], more: Record<string, unknown> = {}) => ({
  id, role: "assistant", createdAt: 1000, parts, ...more,
});

export const user = (id: string, value: string, more: Record<string, unknown> = {}) => ({
  id, role: "user", createdAt: 900, parts: [text(`${id}_t`, value)], ...more,
});

export interface TestStore {
  store: SessionRuntimeStore;
  toasts: string[];
  frames: (() => void)[];
  /** Runs the frames scheduled so far. */
  runFrames(): void;
  clock: { now: number };
}

export function makeStore(options: SessionRuntimeStoreOptions = {}, seams: SessionStoreSeams = {}, sessionId = SESSION): TestStore {
  const toasts: string[] = [];
  const frames: (() => void)[] = [];
  const clock = { now: 10_000 };
  const store = createSessionRuntimeStore(
    sessionId,
    {
      now: () => clock.now,
      scheduleFrame: (run) => frames.push(run),
      toastFn: (value) => toasts.push(value),
      ...options,
    },
    seams,
  );
  return {
    store,
    toasts,
    frames,
    clock,
    runFrames() {
      for (const run of frames.splice(0)) run();
    },
  };
}

export function feed(store: SessionRuntimeStore, events: EngineEvent[]): void {
  for (const event of events) store.applyEvent(event);
  store.flushDeltas();
}

/** The projection a fresh store shows after the events, each applied as the stream brings it. */
export function projectEvents(sessionId: string, events: EngineEvent[]): StoreProjection {
  const store = createSessionRuntimeStore(sessionId, { scheduleFrame: () => {}, toastFn: () => {} });
  for (const event of events) store.applyEvent(event);
  store.flushDeltas();
  const projection = projectStore(store.internals.state);
  store.dispose();
  return projection;
}


/**
 * A projection as a history page can tell it. History carries messages, tools and the marker
 * lists of its format, not the permission and question requests answered during the turn (only
 * pending ones are replayed), and it names the markers it rebuilds with ids of its own: so the
 * answered interaction markers go, and markers are compared by kind and detail.
 */
export function projectionAsHistory(projection: StoreProjection): StoreProjection {
  const timeline = projection.timeline
    .filter((entry) => !("marker" in entry) || (entry.kind !== "question" && entry.kind !== "permission"))
    .map((entry) => ("marker" in entry ? { marker: entry.kind, kind: entry.kind, ...(entry.detail !== undefined ? { detail: entry.detail } : {}) } : entry));
  return { ...projection, timeline };
}
