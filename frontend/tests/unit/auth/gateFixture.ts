// Fake surroundings for the sign-in gate's state machine: a window with its own origin, a
// scriptable sign-in client and token store, shell subscriptions and a manual clock.
import { vi } from "vitest";
import type { AuthGateDeps } from "../../../src/foundation/auth/authGateDeps";
import type { HandBack } from "../../../src/foundation/auth/handBack";
import { createManualClock } from "../../support/manualClock";

export const ORIGIN = "http://app.test";

export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

type Handler = (payload: unknown) => void;

export function createGateFixture(options: { token?: string | null; href?: string } = {}) {
  const clock = createManualClock();
  let messageListener: ((event: MessageEvent) => void) | null = null;
  const win = {
    location: new URL(options.href ?? `${ORIGIN}/agent`),
    history: { state: null, replaceState: vi.fn() },
    opener: null as unknown,
    close: vi.fn(),
    addEventListener: (type: string, listener: (event: MessageEvent) => void) => {
      if (type === "message") messageListener = listener;
    },
    removeEventListener: (type: string) => {
      if (type === "message") messageListener = null;
    },
  };

  let token: string | null = options.token ?? null;
  const sessionListeners = new Set<(token: string | null) => void>();
  const tokens = {
    get: () => token,
    set: vi.fn((next: string) => {
      token = next;
      for (const listener of [...sessionListeners]) listener(next);
    }),
    clear: vi.fn(() => {
      token = null;
      for (const listener of [...sessionListeners]) listener(null);
    }),
    onSessionChange: (listener: (token: string | null) => void) => {
      sessionListeners.add(listener);
      return () => sessionListeners.delete(listener);
    },
  };

  const auth = {
    consumeDesktopAuthFromLocation: vi.fn((): HandBack | null => null),
    initDesktopSession: vi.fn(),
    restoreDesktopSession: vi.fn(async () => false),
    clearDesktopSession: vi.fn(),
    getAuthStatus: vi.fn(async (): Promise<unknown> => ({ logged_in: false })),
    refreshToken: vi.fn(async () => ({ access_token: "fresh-token", expires_in: 3600 }) as Record<string, unknown>),
    getDefaultAIProvider: vi.fn(async () => "vuzadi" as unknown),
  };

  const handlers = new Map<string, Handler>();
  const listenOrder: string[] = [];
  const unlistened: string[] = [];
  const gates = new Map<string, ReturnType<typeof deferred<void>>>();
  const listen = (name: string) =>
    async (handler: Handler) => {
      listenOrder.push(name);
      const gate = gates.get(name);
      if (gate) await gate.promise;
      handlers.set(name, handler);
      return () => {
        unlistened.push(name);
        handlers.delete(name);
      };
    };

  let channelListener: ((data: unknown) => void) | null = null;
  const records: Array<[string, string, string]> = [];
  const toasts: Array<[string, string]> = [];

  const deps: AuthGateDeps = {
    win: win as unknown as Window,
    auth,
    tokens,
    shell: {
      listenDaemonReady: listen("daemon-ready"),
      listenDaemonFatal: listen("daemon-fatal"),
      listenEngineFatal: listen("engine-fatal"),
      listenEngineReady: listen("engine-ready"),
      listenDaemonPortFallback: listen("daemon-port-fallback"),
      listenEnginePortFallback: listen("engine-port-fallback"),
      adoptDaemonPort: vi.fn((value: unknown) => (typeof value === "number" ? `http://127.0.0.1:${value}` : null)),
      adoptEnginePort: vi.fn((value: unknown) => (typeof value === "number" ? `http://127.0.0.1:${value}` : null)),
    },
    // The real one retries while the daemon is down; one try is enough here. Its stale check
    // runs before a try, so the gate must check again after the answer.
    retryWhileDaemonDown: async (operation, stillValid) => {
      if (!stillValid()) throw new Error("Authentication owner disposed");
      return operation();
    },
    describeAuthErrorWithHint: (error) => `described: ${(error as Error).message}`,
    applyDefaultAIProvider: vi.fn(),
    record: (message, level, service) => void records.push([message, level, service]),
    toast: (text, level) => void toasts.push([text, level]),
    translate: (key, values) => (values ? `${key} ${JSON.stringify(values)}` : key),
    isDesktopRuntime: () => true,
    splashSeen: () => "1",
    openChannel: (_name, onMessage) => {
      channelListener = onMessage;
      return { close: () => void (channelListener = null) };
    },
    timers: {
      setTimeout: clock.setTimer,
      clearTimeout: clock.clearTimer,
      setInterval: clock.setRepeating,
      clearInterval: clock.clearRepeating,
    },
  };

  return {
    deps,
    clock,
    win,
    auth,
    tokens,
    records,
    toasts,
    listenOrder,
    unlistened,
    /** Holds the subscription of one shell event until the returned gate opens. */
    holdSubscription(name: string) {
      const gate = deferred<void>();
      gates.set(name, gate);
      return gate;
    },
    emit(name: string, payload?: unknown) {
      handlers.get(name)?.(payload);
    },
    post(data: unknown, init: { origin?: string; source?: unknown } = {}) {
      messageListener?.({ data, origin: init.origin ?? ORIGIN, source: init.source ?? win } as unknown as MessageEvent);
    },
    broadcast(data: unknown) {
      channelListener?.(data);
    },
    hasChannel: () => channelListener !== null,
    hasMessageListener: () => messageListener !== null,
  };
}
