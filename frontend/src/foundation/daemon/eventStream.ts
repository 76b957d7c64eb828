// The window's one connection to the daemon's extension event stream: fans events out to
// subscribers, reconnects with a growing delay, asks the shell to restart the daemon when the
// stream keeps failing, and replaces connections that stall or go silent.
import { DESKTOP_COMMANDS, daemonUrl, invokeDesktop, whenDesktopRuntimeKnown } from "../bridge";
import {
  STREAM_CLOSED,
  STREAM_CONNECTING,
  STREAM_OPEN,
  openFetchEventStream,
  type CreateStreamSource,
  type StreamSource,
} from "../sse";

export interface DaemonEvent {
  type: string;
  [key: string]: unknown;
}
export type DaemonEventListener = (event: DaemonEvent) => void;

export const DAEMON_STREAM_PATH = "/ext/events";
export const RESTART_AFTER_FAILURES = 4;
export const STALL_LIMIT_MS = 45_000;
export const WATCHDOG_PERIOD_MS = 15_000;
export const OPEN_EVENT: DaemonEvent = Object.freeze({ type: "__sse.open" }) as DaemonEvent;

export function reconnectDelayMs(failures: number): number {
  return Math.min(1000 * 2 ** (failures - 1), 30_000);
}

type TimerHandle = unknown;
export interface DaemonStreamDependencies {
  createSource: CreateStreamSource;
  url: () => string;
  now: () => number;
  setTimer: (fn: () => void, ms: number) => TimerHandle;
  clearTimer: (handle: TimerHandle) => void;
  setRepeating: (fn: () => void, ms: number) => TimerHandle;
  clearRepeating: (handle: TimerHandle) => void;
  waitForRuntime: () => Promise<void>;
  reloadWindow: () => void;
  requestDaemonRestart: () => Promise<unknown> | null;
}

const defaults: DaemonStreamDependencies = {
  createSource: openFetchEventStream,
  url: () => daemonUrl(DAEMON_STREAM_PATH),
  now: () => Date.now(),
  setTimer: (fn, ms) => setTimeout(fn, ms),
  clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  setRepeating: (fn, ms) => setInterval(fn, ms),
  clearRepeating: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
  waitForRuntime: whenDesktopRuntimeKnown,
  reloadWindow: () => window.location.reload(),
  requestDaemonRestart: () => invokeDesktop(DESKTOP_COMMANDS.restartDaemon),
};

export function createDaemonEventStream(overrides: Partial<DaemonStreamDependencies> = {}) {
  const deps: DaemonStreamDependencies = { ...defaults, ...overrides };
  const listeners = new Set<DaemonEventListener>();
  let source: StreamSource | null = null;
  let reconnectTimer: TimerHandle | null = null;
  let watchdog: TimerHandle | null = null;
  let failures = 0;
  let restartRequested = false;
  let attemptStartedAt: number | null = null;
  let lastFrameAt = 0;
  let silentRestarts = 0;
  let runtimeKnown = false;
  let waitingForRuntime = false;

  function deliver(event: DaemonEvent, only?: DaemonEventListener): void {
    for (const listener of only ? [only] : [...listeners]) {
      try {
        listener(event);
      } catch (error) {
        console.error("[ext-sse] subscriber failed", error);
      }
    }
  }

  function dropSource(): void {
    const current = source;
    source = null;
    attemptStartedAt = null;
    lastFrameAt = 0;
    try {
      current?.close();
    } catch {
      // already closed
    }
  }

  function requestRestart(): void {
    if (restartRequested) return;
    restartRequested = true;
    const pending = deps.requestDaemonRestart();
    if (!pending) return;
    pending.then(
      () => console.info("[ext-sse] requested daemon restart after repeated SSE failures"),
      (error) => console.warn("[ext-sse] restart_daemon invoke failed:", error),
    );
  }

  function scheduleReconnect(): void {
    if (listeners.size === 0 || reconnectTimer !== null) return;
    failures += 1;
    if (failures >= RESTART_AFTER_FAILURES) requestRestart();
    reconnectTimer = deps.setTimer(() => {
      reconnectTimer = null;
      connect();
    }, reconnectDelayMs(failures));
  }

  function connect(): void {
    if (listeners.size === 0) return;
    if (source && source.readyState !== STREAM_CLOSED) return;
    if (!runtimeKnown) {
      // The first connection waits for the shell's runtime information (the daemon's real port).
      if (waitingForRuntime) return;
      waitingForRuntime = true;
      void deps.waitForRuntime().then(() => {
        runtimeKnown = true;
        waitingForRuntime = false;
        connect();
      });
      return;
    }
    attemptStartedAt = deps.now();
    lastFrameAt = 0;
    const current: StreamSource = deps.createSource(deps.url(), {
      onOpen() {
        if (current !== source) return;
        attemptStartedAt = null;
        failures = 0;
        restartRequested = false;
        lastFrameAt = deps.now();
        deliver(OPEN_EVENT);
      },
      onFrame(frame) {
        if (current !== source) return;
        lastFrameAt = deps.now();
        let event: DaemonEvent;
        try {
          event = JSON.parse(frame.data) as DaemonEvent;
        } catch {
          return;
        }
        if (!event || typeof event !== "object") return;
        if (event.type === "ext.heartbeat") return;
        if (event.type === "ext.shell.reload") {
          console.warn("[ext-sse] 收到 ext.shell.reload：整窗重载（重置 webview 宿主）");
          deps.reloadWindow();
          return;
        }
        deliver(event);
      },
      onError() {
        if (current !== source) return;
        dropSource();
        scheduleReconnect();
      },
    });
    source = current;
  }

  function checkStream(): void {
    if (!source) return;
    const now = deps.now();
    if (source.readyState === STREAM_CONNECTING && attemptStartedAt !== null && now - attemptStartedAt >= STALL_LIMIT_MS) {
      console.warn("[ext-sse] 事件流建连超时——关闭当前连接并按原退避重连");
      dropSource();
      scheduleReconnect();
    } else if (source.readyState === STREAM_OPEN && lastFrameAt > 0 && now - lastFrameAt > STALL_LIMIT_MS) {
      silentRestarts += 1;
      console.warn(
        `[ext-sse] 事件流静默判死（OPEN 但 ${STALL_LIMIT_MS}ms 无任何帧，疑似半开假活连接）——主动断开重连（第 ${silentRestarts} 次）。若反复出现请重启 Zuvi 桌面端。`,
      );
      dropSource();
      connect();
    }
  }

  return {
    subscribe(listener: DaemonEventListener): () => void {
      listeners.add(listener);
      if (listeners.size === 1) {
        connect();
        watchdog ??= deps.setRepeating(checkStream, WATCHDOG_PERIOD_MS);
      } else if (source && source.readyState === STREAM_OPEN) {
        const openSource = source;
        queueMicrotask(() => {
          if (listeners.has(listener) && source === openSource && openSource.readyState === STREAM_OPEN) {
            deliver(OPEN_EVENT, listener);
          }
        });
      }
      return () => {
        if (!listeners.delete(listener) || listeners.size > 0) return;
        dropSource();
        if (reconnectTimer !== null) deps.clearTimer(reconnectTimer);
        reconnectTimer = null;
        failures = 0;
        if (watchdog !== null) deps.clearRepeating(watchdog);
        watchdog = null;
      };
    },
    diagnostics() {
      return {
        subscribers: listeners.size,
        state: source?.readyState ?? STREAM_CLOSED,
        failures,
        restartRequested,
        silentRestarts,
        reconnectPending: reconnectTimer !== null,
        watchdogRunning: watchdog !== null,
      };
    },
  };
}

const windowStream = createDaemonEventStream();

/** Subscribes to the window's daemon event stream; returns the unsubscribe function. */
export function subscribeDaemonEvents(listener: DaemonEventListener): () => void {
  return windowStream.subscribe(listener);
}

const PLUGIN_ID = /^[A-Za-z0-9][A-Za-z0-9._-]{0,127}$/;

export function isValidPluginId(value: unknown): value is string {
  return typeof value === "string" && PLUGIN_ID.test(value);
}
