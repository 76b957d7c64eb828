// The friends tests' bed: the fake daemon in a child process, a fake shell pointing the page's
// daemon client at it, and an access-token source whose account the tests switch.
import { afterAll, afterEach, beforeAll, beforeEach, vi } from "vitest";
import { resetDesktopRuntimeForTests } from "../../../src/foundation/bridge";
import { invalidateDaemonLocalToken } from "../../../src/foundation/daemon";
import { setAccessTokenSource } from "../../../src/foundation/engine/accessToken";
import { startFakeServices, type FakeServices } from "../../support/fakeServices";
import { installFakeShell, type FakeShell } from "../support/fakeShell";

// The code under test reads `window`; in Node the global object stands in for it.
const host = globalThis as unknown as { window?: unknown };

export interface FriendsBed {
  readonly fakes: FakeServices;
  /** Signs `id` in at the fake daemon and makes its access token the page's. */
  signIn(id: string): Promise<void>;
  signOut(): void;
  /** Points the page at `daemonUrl`; `shellAnswers` adds commands the fake shell answers. */
  useDaemonAt(daemonUrl: string, shellAnswers?: Record<string, unknown>): void;
  /** The fake shell's command log. */
  shellCalls(): FakeShell["calls"];
  /** The fake daemon's friends state, `live` included. */
  state(): Promise<Record<string, unknown> & { live: Record<string, unknown> }>;
}

/** Registers the hooks: a fresh fake daemon model and "10001" signed in before each test. */
export function useFriendsBed(): FriendsBed {
  let fakes: FakeServices;
  let shell: FakeShell | undefined;
  let token: string | null = null;
  const tokenListeners = new Set<() => void>();

  const setToken = (next: string | null) => {
    token = next;
    for (const listener of [...tokenListeners]) listener();
  };

  const bed: FriendsBed = {
    get fakes() {
      return fakes;
    },
    async signIn(id) {
      await fakes.control("daemon", "login", { user: { id } });
      const answer = await fetch(`${fakes.addresses.daemon!.url}/auth/token`, {
        method: "POST",
        headers: { "x-zuvi-local-token": fakes.addresses.daemon!.localToken },
      });
      setToken(((await answer.json()) as { access_token: string }).access_token);
    },
    signOut: () => setToken(null),
    useDaemonAt(daemonUrl, shellAnswers = {}) {
      shell?.remove();
      resetDesktopRuntimeForTests();
      invalidateDaemonLocalToken();
      shell = installFakeShell({ desktop_runtime_info: { daemonUrl }, desktop_daemon_local_token: fakes.addresses.daemon!.localToken, ...shellAnswers });
    },
    shellCalls: () => shell?.calls ?? [],
    state: async () => (await fakes.control("daemon", "friends/state", undefined, "GET")) as never,
  };

  beforeAll(async () => {
    fakes = await startFakeServices(["daemon"]);
    setAccessTokenSource({ current: () => token, refresh: async () => null, subscribe: (l) => (tokenListeners.add(l), () => tokenListeners.delete(l)) });
  });
  afterAll(async () => {
    setAccessTokenSource(null);
    await fakes?.stop();
  });
  beforeEach(async () => {
    host.window = globalThis;
    await fakes.control("daemon", "reset", {});
    bed.useDaemonAt(fakes.addresses.daemon!.url);
    await bed.signIn("10001");
    await fakes.control("daemon", "requests", undefined, "DELETE");
  });
  afterEach(() => {
    shell?.remove();
    shell = undefined;
    setToken(null);
    delete (globalThis as { __ZUVI_DESKTOP__?: unknown }).__ZUVI_DESKTOP__;
    delete host.window;
  });
  return bed;
}

/** The page's local storage, which Node lacks: an empty map per call (undone by vi.unstubAllGlobals). */
export function stubLocalStorage(): void {
  const store = new Map<string, string>();
  vi.stubGlobal("localStorage", {
    getItem: (key: string) => store.get(key) ?? null,
    setItem: (key: string, value: string) => void store.set(key, String(value)),
    removeItem: (key: string) => void store.delete(key),
  });
}
