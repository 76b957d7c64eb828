import { afterEach, describe, expect, it, vi } from "vitest";
import { createAuthGate, DEFAULT_AUTH_GATE_TIMINGS, type AuthGate } from "../../../src/foundation/auth/authGate";
import { flushIo } from "../../support/manualClock";
import { createGateFixture, deferred, ORIGIN } from "./gateFixture";

let gate: AuthGate | null = null;
afterEach(() => {
  gate?.dispose();
  gate = null;
});

async function started(fixture: ReturnType<typeof createGateFixture>) {
  gate = createAuthGate(fixture.deps, DEFAULT_AUTH_GATE_TIMINGS);
  gate.start();
  await flushIo();
  return gate;
}

describe("sign-in gate start", () => {
  it("is authenticated at once with a held token and renews it in the background", async () => {
    const fixture = createGateFixture({ token: "held" });
    gate = createAuthGate(fixture.deps);
    expect(gate.state()).toBe("authenticated");
    gate.start();
    await flushIo();
    expect(fixture.auth.refreshToken).toHaveBeenCalledWith();
    expect(fixture.tokens.set).toHaveBeenCalledWith("fresh-token", 3600);
    expect(fixture.auth.restoreDesktopSession).not.toHaveBeenCalled();
  });

  it("restores through the daemon, then asks the status and renews with the provider deferred", async () => {
    const fixture = createGateFixture();
    fixture.auth.getAuthStatus.mockResolvedValue({ logged_in: true });
    fixture.auth.refreshToken.mockResolvedValue({ access_token: "t1", expires_in: 900, provider_pending: true });
    const g = await started(fixture);
    expect(g.state()).toBe("authenticated");
    expect(fixture.auth.refreshToken).toHaveBeenCalledWith({ deferProvider: true });
    expect(fixture.auth.getDefaultAIProvider).toHaveBeenCalledTimes(1); // pending: the sync runs
    expect(g.providerStatus()).toBeNull();
    expect(fixture.deps.applyDefaultAIProvider).toHaveBeenCalledWith("vuzadi");
  });

  it("subscribes to the shell events in order and unlistens late subscriptions when unmounted", async () => {
    const fixture = createGateFixture();
    const held = fixture.holdSubscription("engine-fatal");
    gate = createAuthGate(fixture.deps);
    gate.start();
    await flushIo();
    expect(fixture.listenOrder).toEqual(["daemon-ready", "daemon-fatal", "engine-fatal"]);
    gate.dispose();
    held.resolve();
    await flushIo();
    expect(fixture.unlistened).toEqual(["daemon-ready", "daemon-fatal", "engine-fatal"]);
    expect(fixture.listenOrder).toHaveLength(3);
    expect(fixture.hasChannel()).toBe(false);
    expect(fixture.hasMessageListener()).toBe(false);
  });

  it("takes the login error from the address and removes it", async () => {
    const fixture = createGateFixture({ href: `${ORIGIN}/agent?error=e1&message=bad%20luck&keep=1#frag` });
    const g = await started(fixture);
    expect(g.loginError()).toBe("bad luck");
    expect(fixture.win.history.replaceState).toHaveBeenCalledWith(null, "", "/agent?keep=1#frag");
    expect(g.splashDone()).toBe(true);
  });
});

describe("staleness", () => {
  it("drops a restore whose answer arrives after a sign-out", async () => {
    const fixture = createGateFixture();
    const status = deferred<unknown>();
    fixture.auth.getAuthStatus.mockReturnValueOnce(status.promise);
    const g = await started(fixture);
    expect(g.checkingText()).toBe("正在检查本地登录状态…");
    fixture.broadcast({ type: "logout" });
    expect(g.state()).toBe("unauthenticated");
    status.resolve({ logged_in: true });
    await flushIo();
    expect(fixture.auth.refreshToken).not.toHaveBeenCalled();
    expect(g.state()).toBe("unauthenticated");
    expect(g.loginError()).toBe(""); // the stale failure is not shown either
  });

  it("drops a renewal answer after a popup sign-in moved the attempt", async () => {
    const fixture = createGateFixture();
    fixture.auth.getAuthStatus.mockResolvedValue({ logged_in: true });
    const renewal = deferred<Record<string, unknown>>();
    fixture.auth.refreshToken.mockReturnValueOnce(renewal.promise);
    const g = await started(fixture);
    expect(g.checkingText()).toBe("正在验证云端登录凭据…");
    const popup = { opener: fixture.win };
    fixture.post({ type: "zuvi-popup-auth", token: "popup-token", sessionToken: " s1 " }, { source: popup });
    expect(g.state()).toBe("authenticated");
    expect(fixture.tokens.set).toHaveBeenLastCalledWith("popup-token", 600);
    expect(fixture.auth.initDesktopSession).toHaveBeenCalledWith("s1");
    renewal.resolve({ access_token: "late", expires_in: 60 });
    await flushIo();
    expect(fixture.tokens.get()).toBe("popup-token");
  });

  it("drops a failure after unmount instead of showing it", async () => {
    const fixture = createGateFixture();
    const status = deferred<unknown>();
    fixture.auth.getAuthStatus.mockReturnValueOnce(status.promise);
    const g = await started(fixture);
    g.dispose();
    status.reject(new Error("boom"));
    await flushIo();
    expect(fixture.records).toEqual([]);
    expect(fixture.clock.pendingDelays()).toEqual([]);
  });
});

describe("window messages", () => {
  it.each<[string, { origin?: string; source: string }]>([
    ["another origin", { origin: "http://evil.test", source: "popup" }],
    ["the page itself", { source: "self" }],
    ["a window this page did not open", { source: "stranger" }],
  ])("ignores a popup sign-in from %s", async (_name, init) => {
    const fixture = createGateFixture();
    const g = await started(fixture);
    const sources: Record<string, unknown> = { popup: { opener: fixture.win }, self: fixture.win, stranger: { opener: null } };
    fixture.post({ type: "zuvi-popup-auth", token: "forged" }, { origin: init.origin ?? ORIGIN, source: sources[init.source] });
    expect(g.state()).toBe("unauthenticated");
    expect(fixture.tokens.set).not.toHaveBeenCalled();
  });

  it("signs out on authExpired from its own origin only", async () => {
    const fixture = createGateFixture({ token: "held" });
    const g = await started(fixture);
    fixture.post({ type: "authExpired" }, { origin: "http://evil.test" });
    expect(g.state()).toBe("authenticated");
    fixture.post({ type: "authExpired" });
    expect(g.state()).toBe("unauthenticated");
    expect(fixture.tokens.clear).toHaveBeenCalled();
    expect(fixture.auth.clearDesktopSession).toHaveBeenCalled();
  });
});

describe("re-checks and shell events", () => {
  it("a failed start shows the error and re-checks after 15 s until the daemon answers", async () => {
    const fixture = createGateFixture();
    fixture.auth.getAuthStatus.mockRejectedValueOnce(new Error("down"));
    const g = await started(fixture);
    expect(g.state()).toBe("unauthenticated");
    expect(g.loginError()).toBe("described: down");
    expect(fixture.records).toContainEqual(["down", "error", "auth"]);
    fixture.auth.getAuthStatus.mockRejectedValueOnce(new Error("still down"));
    await fixture.clock.advance(15_000);
    expect(g.state()).toBe("unauthenticated");
    fixture.auth.getAuthStatus.mockResolvedValue({ logged_in: true });
    await fixture.clock.advance(15_000);
    expect(g.state()).toBe("authenticated");
    expect(g.loginError()).toBe("");
  });

  it("records the exact diagnostic lines and shows the boxes and notices", async () => {
    const fixture = createGateFixture();
    const g = await started(fixture);
    fixture.emit("daemon-fatal", {});
    fixture.emit("engine-fatal", { message: "port busy" });
    expect(g.daemonFatal()).toBe(true);
    expect(g.engineFatalDetail()).toBe("port busy");
    fixture.emit("engine-ready", {});
    fixture.emit("daemon-port-fallback", { port: 23479, occupant: "  nginx " });
    fixture.emit("engine-port-fallback", { port: "x" });
    expect(fixture.records).toEqual([
      ["zuvi://daemon-fatal：daemon 崩溃循环看门狗已放弃自愈——请重启本地服务或完全退出后重开", "error", "daemon"],
      ["zuvi://engine-fatal：port busy——请重启本地服务或完全退出后重开", "error", "engine"],
      ["zuvi://engine-ready：engine /health 已恢复（端口 默认）", "info", "engine"],
      ["zuvi://daemon-port-fallback：默认端口被「nginx」占用，daemon 已回退到 http://127.0.0.1:23479", "warn", "daemon"],
      ["zuvi://engine-port-fallback：默认端口被「未知进程」占用，engine 已回退到 备用端口", "warn", "engine"],
    ]);
    expect(g.engineFatal()).toBe(false);
    expect(g.daemonNotice()).toBe('auth.engineFallbackNotice {"occupant":"未知进程","port":"x"}');
    expect(fixture.toasts.map(([, level]) => level)).toEqual(["warning", "warning"]);
    fixture.auth.getAuthStatus.mockResolvedValue({ logged_in: true });
    fixture.emit("daemon-ready", { port: 23480 });
    await flushIo();
    expect(fixture.deps.shell.adoptDaemonPort).toHaveBeenLastCalledWith(23480);
    expect(fixture.toasts.at(-1)).toEqual(["auth.daemonRecovered", "success"]);
    expect(g.daemonFatal()).toBe(false);
    expect(g.state()).toBe("authenticated");
  });

  it("checks the cloud state every minute while authenticated and re-authenticates with the fitting text", async () => {
    const fixture = createGateFixture({ token: "held" });
    const g = await started(fixture);
    expect(g.cloudIssue()).toBeNull();
    fixture.auth.getAuthStatus.mockResolvedValue({ logged_in: true, cloud_state: { state: "cloud_env_mismatch" } });
    await fixture.clock.advance(60_000);
    expect(g.cloudIssue()).toEqual({ state: "cloud_env_mismatch" });
    g.reauthenticate();
    expect(g.loginError()).toBe("当前登录态来自其他环境，请重新登录");
    expect(g.cloudIssue()).toBeNull();
    expect(g.state()).toBe("unauthenticated");
    // Suppressed: a daemon-ready does not restore the old session.
    fixture.emit("daemon-ready", { port: 1 });
    await flushIo();
    expect(g.state()).toBe("unauthenticated");
    g.onAuthenticated();
    expect(g.state()).toBe("authenticated");
    g.reauthenticate();
    expect(g.loginError()).toBe("登录状态已失效，请重新登录");
    vi.clearAllMocks();
  });
});
