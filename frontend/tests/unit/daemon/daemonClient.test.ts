import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { resetDesktopRuntimeForTests } from "../../../src/foundation/bridge";
import { daemonAuthHeaders, daemonFetch, invalidateDaemonLocalToken } from "../../../src/foundation/daemon";
import { startFakeServices, type FakeServices } from "../../support/fakeServices";
import { installFakeShell, type FakeShell } from "../support/fakeShell";

// The code under test reads `window`; in Node the global object stands in for it.
const host = globalThis as unknown as { window?: unknown };

let fakes: FakeServices;
let shell: FakeShell | undefined;
beforeAll(async () => {
  fakes = await startFakeServices(["daemon"]);
});
afterAll(() => fakes?.stop());
beforeEach(async () => {
  host.window = globalThis;
  resetDesktopRuntimeForTests();
  invalidateDaemonLocalToken();
  await fakes.control("daemon", "requests", undefined, "DELETE");
});
afterEach(() => {
  shell?.remove();
  shell = undefined;
  delete (globalThis as { __ZUVI_DESKTOP__?: unknown }).__ZUVI_DESKTOP__;
  delete host.window;
});

const daemon = () => fakes.addresses.daemon!;

describe("daemonFetch", () => {
  it("repeats once with a fresh token after local_auth_required", async () => {
    const tokens = ["stale-token", daemon().localToken];
    shell = installFakeShell({
      desktop_runtime_info: { daemonUrl: daemon().url },
      desktop_daemon_local_token: () => tokens.shift(),
    });
    const response = await daemonFetch("/auth/status");
    expect([response.status, await response.json()]).toEqual([200, { logged_in: false }]);
    const log = await fakes.requests("daemon");
    expect(log.map((r) => r.headers["x-zuvi-local-token"])).toEqual(["stale-token", daemon().localToken]);
    expect(shell.calls.map((c) => c.cmd)).toEqual([
      "desktop_runtime_info",
      "desktop_daemon_local_token",
      "desktop_daemon_local_token",
    ]);
  });

  it("returns a second refusal and any other 401 as they are", async () => {
    shell = installFakeShell({ desktop_runtime_info: { daemonUrl: daemon().url }, desktop_daemon_local_token: "wrong" });
    const refused = await daemonFetch("/auth/status");
    expect(refused.status).toBe(401);
    await fakes.control("daemon", "script", { method: "GET", path: "/auth/user", status: 401, body: { error: "not_logged_in" } });
    const other = await daemonFetch("/auth/user", { headers: { "X-Zuvi-Local-Token": daemon().localToken } });
    expect(other.status).toBe(401);
    expect((await fakes.requests("daemon")).length).toBe(3);
  });

  it("sends no token outside the shell, and never to a host off this machine", async () => {
    expect(await daemonAuthHeaders()).toEqual({});
    const response = await daemonFetch(`${daemon().url}/health`);
    expect(response.status).toBe(200);
    expect((await fakes.requests("daemon"))[0]?.headers).not.toHaveProperty("x-zuvi-local-token");
    shell = installFakeShell({ desktop_daemon_local_token: "secret" });
    invalidateDaemonLocalToken(); // the cache remembered "no shell"
    expect(await daemonAuthHeaders("https://daemon.example/x")).toEqual({});
    expect(await daemonAuthHeaders("http://127.0.0.1:1/x")).toEqual({ "X-Zuvi-Local-Token": "secret" });
  });

  it("waits for the shell's runtime information before the first request", async () => {
    let answer!: (value: unknown) => void;
    shell = installFakeShell({
      desktop_runtime_info: () => new Promise((resolve) => (answer = resolve)),
      desktop_daemon_local_token: daemon().localToken,
    });
    const pending = daemonFetch("/health");
    await new Promise((resolve) => setTimeout(resolve, 30));
    expect(await fakes.requests("daemon")).toEqual([]);
    answer({ daemonUrl: daemon().url });
    expect((await pending).status).toBe(200);
  });
});
