// Everything the timer scheduler reaches outside itself, in one injectable object.
import type { TimersApi } from "./timersApi";

export type ToastLevel = "info" | "success" | "warning" | "error";
/** Shows one timer toast; `open` (when given) opens the run's session on a click. */
export type TimerToast = (text: string, level: ToastLevel, open?: () => void) => void;

export interface SchedulerClock {
  /** Wall-clock time (ms since the epoch). */
  now(): number;
  /** A clock that never jumps (ms from any start). */
  monotonic(): number;
  setTimer(fn: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
  setRepeating(fn: () => void, ms: number): unknown;
  clearRepeating(handle: unknown): void;
}

export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

/** An engine event of a watched session. */
export interface SessionEvent {
  type: string;
  data: Record<string, unknown>;
}

export interface SessionState {
  /** "gone" when the engine no longer knows the session. */
  state: "busy" | "idle" | "gone";
  stats?: unknown;
}

/** The engine operations a run needs. */
export interface TimerEngine {
  listModels(): Promise<Array<{ providerId?: unknown; modelId?: unknown }>>;
  createSession(input: {
    title: string;
    workspace?: string;
    model?: { providerId: string; modelId: string };
    thinkingLevel?: string;
    clientRequestId: string;
  }): Promise<{ id: string }>;
  setLabels(sessionId: string, labels: string[]): Promise<unknown>;
  prompt(sessionId: string, text: string, clientRequestId: string): Promise<unknown>;
  session(sessionId: string): Promise<SessionState>;
  recentMessages(sessionId: string, limit: number): Promise<unknown[]>;
  abort(sessionId: string): Promise<unknown>;
  deleteSession(sessionId: string): Promise<unknown>;
  /** Delivers the session's events until the answer is called. */
  watch(sessionId: string, listener: (event: SessionEvent) => void): () => void;
}

export interface WindowHandlers {
  /** The page became visible. */
  visible(): void;
  focus(): void;
  /** Another window removed the leader lease. */
  leaseReleased(): void;
  /** The page is going away. */
  pageHide(): void;
  /** Another window changed the stored last statuses or session cards. */
  storedChanged(): void;
}

export interface SchedulerDeps {
  clock: SchedulerClock;
  storage: KeyValueStorage;
  daemon: TimersApi;
  engine: TimerEngine;
  translate(key: string, values?: Record<string, string | number>): string;
  /** Connects the window's events; answers the disconnect. */
  windowEvents?(handlers: WindowHandlers): () => void;
  /** Asks the window to open a session (the "zuvi:open-session" event). */
  openSession(sessionId: string): void;
  /** A console line. */
  warn(text: string): void;
  /** A fresh id for a client request. */
  requestId(): string;
  windowId?: string;
  /** Told after every change of what the scheduler shows. */
  onChange?(): void;
}
