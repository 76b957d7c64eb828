// The account methods against the fake cloud: bodies, paths, direct writes, public reads and
// the user cache dropped after a change.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { resetDesktopRuntimeForTests } from "../../../src/foundation/bridge";
import { invalidateDaemonLocalToken } from "../../../src/foundation/daemon";
import { authClient, cloudTokens, sessionTokens } from "../../../src/foundation/auth/authClient";
import { resetDesktopSessionForTests } from "../../../src/foundation/auth/desktopSession";
import { mapAccountBody } from "../../../src/foundation/cloud/accountBodies";
import { accountOperationPath } from "../../../src/foundation/cloud/accountOperations";
import { resetGatewayForTests } from "../../../src/foundation/cloud/gateway";
import { diagnoseDaemon } from "../../../src/foundation/cloud/network";
import { startFakeServices, type FakeServices } from "../../support/fakeServices";
import { installFakeShell, type FakeShell } from "../support/fakeShell";

const host = globalThis as unknown as { window?: unknown };
let fakes: FakeServices;
let shell: FakeShell | undefined;
let account = "";

beforeAll(async () => {
  fakes = await startFakeServices(["daemon", "cloud"]);
  account = fakes.addresses.cloud!.accountBaseUrl;
});
afterAll(() => fakes?.stop());
beforeEach(async () => {
  host.window = globalThis;
  resetDesktopRuntimeForTests();
  invalidateDaemonLocalToken();
  resetGatewayForTests();
  resetDesktopSessionForTests();
  sessionTokens.clear();
  cloudTokens.clearCloudAccessTokenCache();
  for (const service of ["daemon", "cloud"] as const) await fakes.control(service, "reset", {});
  await fakes.control("daemon", "config", { loggedIn: true });
  shell = installFakeShell({
    desktop_runtime_info: { daemonUrl: fakes.addresses.daemon!.url, accountBaseUrl: account },
    desktop_daemon_local_token: fakes.addresses.daemon!.localToken,
  });
});
afterEach(() => {
  shell?.remove();
  delete (globalThis as { __ZUVI_DESKTOP__?: unknown }).__ZUVI_DESKTOP__;
  delete host.window;
});

const script = (method: string, path: string, answer: Record<string, unknown> = {}) =>
  fakes.control("cloud", "script", { method, path: `/account${path}`, body: { ok: true }, ...answer });
const seen = async (path: string) => (await fakes.requests("cloud")).filter((r) => r.path === `/account${path}`);

describe("account bodies and paths", () => {
  it.each([
    ["follow", { userId: 7 }, { user_id: 7 }],
    ["follow", { userId: 7, message: "hi" }, { user_id: 7, message: "hi" }],
    ["unfollow", { userId: 7 }, { user_id: 7 }],
    ["setRemark", { userId: 7, remark: "r" }, { user_id: 7, remark: "r" }],
    ["markCardsReadWith", { peerId: 3 }, { peer_id: 3 }],
    ["createQrLoginTicket", {}, {}],
    ["createQrLoginTicket", { pcName: "PC" }, { pcName: "PC" }],
    ["setZuviID", { zuviId: "zed" }, { zuvi_id: "zed" }],
    ["claimInviteLink", { ticket: "t", extra: 1 }, { ticket: "t" }],
    ["updatePrivacy", { public: false }, { public: false }],
    ["sendCard", { to: 1, type: "note" }, { to: 1, type: "note" }],
  ])("%s(%o) sends %o", (operation, args, body) => {
    expect(mapAccountBody(operation, args)).toEqual(body);
  });

  it("fills a mobile card's optional fields and writes every web search parameter", () => {
    expect(mapAccountBody("sendCard", { to: 1, type: "note" }, "mobile")).toEqual({ to: 1, type: "note", text: "", payload: "", expires_in: 0 });
    expect(accountOperationPath("searchUsers", { q: "a b", type: "zuvi_id", cursor: 0, limit: 20 }, "web")).toBe(
      "/api/v1/user/search?q=a%20b&type=zuvi_id&cursor=0&limit=20",
    );
    // Even for the web profile an id cannot reach another path.
    expect(accountOperationPath("getOtherProfile", { id: "../admin" }, "web")).toBe("/api/v1/user/..%2Fadmin/profile");
  });
});

describe("account methods", () => {
  it("drops the cached profile after a follow, sends the mapped body and the web profile for searches", async () => {
    await script("GET", "/api/v1/user/profile", { body: { nickname: "A" } });
    await script("POST", "/api/v1/user/follow");
    await script("GET", "/api/v1/user/search", { body: { items: [{ avatar: "https://x/avatars/9.png" }] } });
    await authClient.getProfile();
    await authClient.getProfile();
    expect(await seen("/api/v1/user/profile")).toHaveLength(1);
    await authClient.follow(42);
    expect((await seen("/api/v1/user/follow"))[0]?.body).toEqual({ user_id: 42 });
    await authClient.getProfile();
    expect(await seen("/api/v1/user/profile")).toHaveLength(2);

    const found = (await authClient.searchUsers("z")) as { items: Array<{ avatar: string }> };
    expect(found.items[0]?.avatar).toBe(`${account}/api/v1/public/users/9/avatar`);
    const [search] = await seen("/api/v1/user/search");
    expect(search?.query).toEqual({ q: "z", type: "zuvi_id", cursor: "0", limit: "20" });
    expect(search?.headers["x-zuvi-profile"]).toBe("web");
  });

  it("reads recharge products from a list, a data field or nothing, and billing without empty filters", async () => {
    await fakes.control("cloud", "script", [
      { method: "GET", path: "/account/api/v1/billing/recharge-products", times: 1, body: [{ id: 1 }] },
    ]);
    expect(await authClient.getRechargeProducts()).toEqual([{ id: 1 }]);
    resetGatewayForTests();
    await script("GET", "/api/v1/billing/recharge-products", { times: 1, body: { data: [{ id: 2 }] } });
    expect(await authClient.getRechargeProducts()).toEqual([{ id: 2 }]);
    resetGatewayForTests();
    await script("GET", "/api/v1/billing/recharge-products", { times: 1, body: { nope: true } });
    expect(await authClient.getRechargeProducts()).toEqual([]);

    await script("GET", "/api/v1/billing/statement", { body: { items: [] } });
    await authClient.getBillingStatement({ serviceId: "", appId: "app", limit: 500, cursor: "c1" });
    expect((await seen("/api/v1/billing/statement"))[0]?.query).toEqual({ app_id: "app", cursor: "c1" });
  });

  it("sends profile writes straight to the account service and retries a 401 once with a fresh token", async () => {
    await fakes.control("cloud", "script", [
      { method: "PATCH", path: "/account/api/v1/user/profile", times: 1, status: 401, body: { error: "expired" } },
      { method: "PATCH", path: "/account/api/v1/user/profile", times: 1, body: { nickname: "Neo" } },
      { method: "PUT", path: "/account/api/v1/user/zuvi-id", times: 1, status: 409, body: { error: "taken", message: "已被占用" } },
    ]);
    expect(await authClient.updateNickname("Neo")).toEqual({ nickname: "Neo" });
    const writes = await seen("/api/v1/user/profile");
    expect(writes.map((w) => w.body)).toEqual([{ nickname: "Neo" }, { nickname: "Neo" }]);
    expect(writes[0]?.headers.authorization).not.toBe(writes[1]?.headers.authorization);
    await expect(authClient.setZuviID("neo")).rejects.toMatchObject({ name: "AuthRequestError", status: 409, code: "taken", message: "已被占用" });
  });

  it.each([
    [404, "invite_link_not_found", "邀请链接不存在"],
    [410, "invite_link_expired", "邀请链接已过期"],
    [500, undefined, "请求失败（HTTP 500）"],
  ])("a public invite link answering %s fails with %s", async (status, code, message) => {
    await script("GET", "/api/v1/public/invite-links/abc", { status, body: {} });
    await expect(authClient.resolveInviteLink("abc")).rejects.toMatchObject({ status, code, message });
  });

  it("reads the support contact without any token", async () => {
    await script("GET", "/api/v1/user/help-center/customer-service", { body: { email: "help@x" } });
    expect(await authClient.getSupportContact()).toEqual({ email: "help@x" });
    expect((await seen("/api/v1/user/help-center/customer-service"))[0]?.headers.authorization).toBeUndefined();
    expect(authClient.backendGatewayResourceUrl("/a?x=1", "v 2")).toBe(`${account}/a?x=1&v=v%202`);
  });
});

describe("daemon diagnosis", () => {
  it("tells a request's own time-out, a port that answers and nothing listening apart", async () => {
    expect(await diagnoseDaemon("http://127.0.0.1:9", Object.assign(new Error("t"), { name: "TimeoutError" }))).toBe("timeout");
    expect(await diagnoseDaemon("not a url", new TypeError("x"))).toBe("refused");
    expect(await diagnoseDaemon(fakes.addresses.daemon!.url, new TypeError("Failed to fetch"))).toBe("cors");
    expect(await diagnoseDaemon("http://127.0.0.1:9", new TypeError("Failed to fetch"))).toBe("refused");
  });
});
