import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { resetDesktopRuntimeForTests } from "../../../src/foundation/bridge";
import { invalidateDaemonLocalToken } from "../../../src/foundation/daemon";
import { authClient, sessionTokens, cloudTokens } from "../../../src/foundation/auth/authClient";
import { resetDesktopSessionForTests } from "../../../src/foundation/auth/desktopSession";
import { gatewayRequest, resetGatewayForTests } from "../../../src/foundation/cloud/gateway";
import { parseRetryAfter } from "../../../src/foundation/cloud/errors";
import { startFakeServices, type FakeServices } from "../../support/fakeServices";
import { installFakeShell, type FakeShell } from "../support/fakeShell";

const host = globalThis as unknown as { window?: unknown; postMessage?: unknown };
let fakes: FakeServices;
let shell: FakeShell | undefined;
let clock = 1_000_000;

beforeAll(async () => {
  fakes = await startFakeServices(["daemon", "cloud"]);
});
afterAll(() => fakes?.stop());
beforeEach(async () => {
  host.window = globalThis;
  resetDesktopRuntimeForTests();
  invalidateDaemonLocalToken();
  resetGatewayForTests(() => clock);
  resetDesktopSessionForTests();
  sessionTokens.clear();
  cloudTokens.clearCloudAccessTokenCache();
  for (const service of ["daemon", "cloud"] as const) await fakes.control(service, "reset", {});
  await fakes.control("daemon", "config", { loggedIn: true });
  installRuntime(fakes.addresses.daemon!.url);
});
afterEach(() => {
  sessionTokens.clear();
  shell?.remove();
  shell = undefined;
  delete (globalThis as { __ZUVI_DESKTOP__?: unknown }).__ZUVI_DESKTOP__;
  delete host.window;
});

function installRuntime(daemonUrl: string) {
  shell?.remove();
  resetDesktopRuntimeForTests();
  shell = installFakeShell({
    desktop_runtime_info: { daemonUrl, accountBaseUrl: fakes.addresses.cloud!.accountBaseUrl },
    desktop_daemon_local_token: fakes.addresses.daemon!.localToken,
  });
}

const cloudRequests = async (path: string) =>
  (await fakes.requests("cloud")).filter((request) => request.path === `/account${path}`);

describe("gateway request to the cloud", () => {
  it("shares concurrent reads, serves the cache within its lifetime and sends again after it", async () => {
    await fakes.control("cloud", "script", { method: "GET", path: "/account/api/v1/user/profile", times: 1, delayMs: 50, body: { nickname: "A" } });
    const [first, second] = await Promise.all([authClient.getProfile(), authClient.getProfile()]);
    expect([first, second]).toEqual([{ nickname: "A" }, { nickname: "A" }]);
    expect(await cloudRequests("/api/v1/user/profile")).toHaveLength(1);
    const [request] = await cloudRequests("/api/v1/user/profile");
    expect(request?.headers.authorization).toMatch(/^Bearer provider-/);

    clock += 10_000;
    await authClient.getProfile();
    expect(await cloudRequests("/api/v1/user/profile")).toHaveLength(1);
    clock += 21_000;
    await fakes.control("cloud", "script", { method: "GET", path: "/account/api/v1/user/profile", body: { nickname: "B" } });
    expect(await authClient.getProfile()).toEqual({ nickname: "B" });
    expect(await cloudRequests("/api/v1/user/profile")).toHaveLength(2);
  });

  it("fails a read that spans a change of account with account_owner_changed and drops the old cache", async () => {
    await fakes.control("cloud", "script", { method: "GET", path: "/account/api/v1/user/points", times: 1, delayMs: 5_000, body: { balance: 3 } });
    const running = authClient.getPointBalance();
    running.catch(() => {});
    while ((await cloudRequests("/api/v1/user/points")).length === 0) await new Promise((resolve) => setTimeout(resolve, 10));
    sessionTokens.set("other-user-token", 3600);
    await expect(running).rejects.toMatchObject({ name: "AuthRequestError", code: "account_owner_changed", status: 0 });
    await fakes.control("cloud", "script", { method: "GET", path: "/account/api/v1/user/points", body: { balance: 4 } });
    expect(await authClient.getPointBalance()).toEqual({ balance: 4 });
  });

  it("sends two concurrent writes with different bodies as two requests", async () => {
    const put = (body: unknown) =>
      gatewayRequest("/gateway/api/v1/user/privacy", { method: "PUT", body: JSON.stringify(body) }, "updatePrivacy");
    await fakes.control("cloud", "script", { method: "PUT", path: "/account/api/v1/user/privacy", times: 2, delayMs: 30, body: { ok: true } });
    await Promise.all([put({ public: true }), put({ public: false })]);
    const bodies = (await cloudRequests("/api/v1/user/privacy")).map((request) => request.body);
    expect(bodies).toEqual(expect.arrayContaining([{ public: true }, { public: false }]));
  });

  it("turns an error answer into an AuthRequestError with code and Retry-After", async () => {
    await fakes.control("cloud", "script", {
      method: "GET", path: "/account/api/v1/user/profile", status: 429, headers: { "Retry-After": "120" },
      body: { error: "rate_limited", message: "slow down" },
    });
    await expect(authClient.getProfile()).rejects.toMatchObject({
      status: 429, code: "rate_limited", retryAfter: 120, message: "slow down", targetKind: "cloud",
    });
  });
});

describe("gateway request to the daemon", () => {
  it("never caches the daemon's desktop-session backup", async () => {
    authClient.initDesktopSession("session-one");
    await fakes.requestsSeen("daemon", "PUT", "/auth/desktop-session");
    expect(await gatewayRequest("/auth/desktop-session")).toEqual({ sessionToken: "session-one" });
    authClient.clearDesktopSession();
    await fakes.requestsSeen("daemon", "DELETE", "/auth/desktop-session");
    expect(await gatewayRequest("/auth/desktop-session")).toEqual({ sessionToken: null });
    expect(await authClient.restoreDesktopSession()).toBe(false);
  });

  it("names the daemon and the reason when nothing listens", async () => {
    installRuntime("http://127.0.0.1:9");
    await expect(authClient.getUserInfo()).rejects.toMatchObject({
      status: 0, code: "network_error", targetKind: "daemon", networkKind: "refused",
      message: expect.stringContaining("无法连接本机守护进程 zuvi-daemon http://127.0.0.1:9（连接被拒绝）"),
    });
  });

  it("sends the desktop session token and the access token", async () => {
    authClient.initDesktopSession("session-two");
    sessionTokens.set("access-two", 3600);
    await authClient.getUserInfo();
    const request = (await fakes.requests("daemon")).find((entry) => entry.path === "/auth/user")!;
    expect(request.headers).toMatchObject({ authorization: "Bearer access-two", "x-zuvi-session": "session-two", "x-tovu-session": "session-two" });
  });
});

it.each([
  ["120", 120],
  ["0", undefined],
  ["", undefined],
  [new Date(1_090_200).toUTCString(), 90],
])("parseRetryAfter(%s) = %s", (value, expected) => {
  // HTTP dates have whole seconds: 1,090 s from a start at 1,000 s is 90 s ahead.
  expect(parseRetryAfter(value, 1_000_000)).toBe(expected);
});
