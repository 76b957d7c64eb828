import { describe, expect, it, vi } from "vitest";
import * as api from "../../../src/apps/api";
import { MarketSearchError, pluginUiUrl } from "../../../src/apps/api";
import { focusDesktopLinkApp, pendingDesktopLinkApps, relayAppLinkOperation, requestDesktopAppLink } from "../../../src/apps/links/appLinkHost";
import { fetchUiOpenDeliveries } from "../../../src/apps/cloud/deliveries";
import { useFakeDaemon } from "../support/fakeDaemon";

const { fakes, daemonLog } = useFakeDaemon();

describe("app user-interface address", () => {
  it("gives each app a host of its own on a loopback daemon, and names a host page", () => {
    (globalThis as { __ZUVI_DESKTOP__?: unknown }).__ZUVI_DESKTOP__ = { daemonUrl: "http://127.0.0.1:23478" };
    const plain = "http://my-app-1.localhost:23478/ext/My.App_1/ui/index.html";
    expect(pluginUiUrl("My.App_1", "https://example.com/")).toBe(plain);
    expect(pluginUiUrl("My.App_1", "zuvi-desktop://localhost/agent")).toBe(`${plain}?__zuvi_host=zuvi-desktop%3A%2F%2Flocalhost`);
    expect(pluginUiUrl("My.App_1", "http://localhost:7157/agent")).toBe(`${plain}?__zuvi_host=http%3A%2F%2Flocalhost%3A7157`);
    expect(pluginUiUrl("My.App_1", "http://u:p@localhost/")).toBe(plain);
    expect(() => pluginUiUrl("../auth")).toThrow("Invalid application id");
  });
});

describe("marketplace search", () => {
  it("falls back to the keyword search when the semantic search finds nothing", async () => {
    await fakes().control("daemon", "market", { semantic: [] });
    const found = await api.searchApplications("笔记", { stage: "release" });
    expect(found.map((item) => item.id)).toEqual(["notes"]);
    const paths = (await daemonLog()).map((request) => request.url);
    expect(paths).toEqual([
      `/ext/market/semantic?q=${encodeURIComponent("笔记")}&stage=release`,
      `/ext/market/search?q=${encodeURIComponent("笔记")}&stage=release`,
    ]);
  });

  it("fails with a search error for a bad list or a refused request", async () => {
    await fakes().control("daemon", "script", [
      { method: "GET", path: "/ext/market/search", body: [{ id: 1 }], times: 1 },
      { method: "GET", path: "/ext/market/search", status: 500, body: { error: "down" }, times: 1 },
      { method: "GET", path: "/ext/market/search", body: { ok: false, results: [] }, times: 1 },
    ]);
    const outcomes = [];
    for (let i = 0; i < 3; i += 1) outcomes.push(await api.searchMarket("x").catch((error: MarketSearchError) => [error.name, error.kind, error.message]));
    expect(outcomes).toEqual([
      ["MarketSearchError", "payload", "应用搜索返回内容无效"],
      ["MarketSearchError", "http", "应用搜索请求失败（HTTP 500）"],
      ["MarketSearchError", "payload", "应用搜索返回内容无效"],
    ]);
  });

  it("raises the caller's abort reason instead of a result", async () => {
    const controller = new AbortController();
    const reason = new Error("left the page");
    controller.abort(reason);
    await expect(api.searchApplications("x", { signal: controller.signal })).rejects.toBe(reason);
    expect(await daemonLog()).toEqual([]);
  });
});

describe("installed apps", () => {
  it("answers the lifecycle the way each call promises", async () => {
    expect((await api.listPluginsOrThrow()).map((app) => app.manifest.id)).toEqual(["demo.app", "notes"]);
    expect(await api.getPlugin("missing")).toBeNull();
    expect(await api.showPluginInForeground("notes")).toBe(true);
    await expect(api.showPluginInForeground("missing")).rejects.toThrow("not_found");
    expect(await api.stopPlugin("notes")).toBe(true);
    expect(await api.stopPlugin("missing")).toBe(false);
    expect(await api.getAppSourceInfo("notes")).toEqual({ sourcePath: "/home/u/src/notes", installDir: "/home/u/.zuvi/ext/notes", sourceExists: true });
    expect(await api.getAppSourceInfo("missing")).toBeNull();
    expect(await api.uninstallPlugin("demo.app")).toBe(true);
    expect((await api.listPlugins()).map((app) => app.manifest.id)).toEqual(["notes"]);
    await fakes().control("daemon", "script", { method: "GET", path: "/ext/list", status: 503, body: {} });
    await expect(api.listPluginsOrThrow()).rejects.toThrow("Failed to load plugins: HTTP 503");
  });

  it("never sends a crafted id to the daemon", async () => {
    const id = "../auth";
    const calls: Array<() => Promise<unknown>> = [
      () => api.getPlugin(id),
      () => api.showPluginInForeground(id).catch((error: Error) => error.message),
      () => api.hidePluginToBackground(id),
      () => api.stopPlugin(id),
      () => api.disablePlugin(id),
      () => api.enablePlugin(id),
      () => api.uninstallPlugin(id),
      () => api.getAppSourceInfo(id),
      () => api.fetchMarketApp(id).catch((error: Error) => error.message),
      () => api.fetchAppReviews(id),
      () => api.submitAppReview(id, 5, "x"),
      () => api.submitTip(id, 1, undefined, "t"),
      () => api.fetchTipSummary(id),
      () => api.fetchScreenshots(id),
      () => api.uploadScreenshot(id, new Blob(["x"])),
      () => api.uploadAppIcon(id, new Blob(["x"])),
      () => api.deleteScreenshot(id, 0),
      () => api.installFromMarket(id, undefined, "beta"),
      () => api.installFromMarket(id),
      () => api.unpublishPlugin(id),
      () => fetchUiOpenDeliveries(id).catch((error: Error) => error.message),
      () => focusDesktopLinkApp(id).catch((error: Error) => error.message),
      () => relayAppLinkOperation(id, "pending", {}).catch((error: Error) => error.message),
      () => requestDesktopAppLink(`zuvi-app://${id}`).catch((error: Error) => error.message),
      () => api.createDepsClient().installPlugin(id),
      () => api.createDepsClient().checkPlugin(id),
    ];
    const answers = await Promise.all(calls.map((call) => call()));
    expect(answers.slice(0, 2)).toEqual([null, "应用无法打开，请检查当前账号的访问权限"]);
    expect(answers.slice(-6, -2)).toEqual(["ui-open failed: invalid_app_id", "无法打开应用", "invalid_app_id", "无效的应用链接"]);
    expect(await daemonLog()).toEqual([]);
  });
});

describe("app-link host", () => {
  it("brings an app forward once for two concurrent calls", async () => {
    // Node's global object is no event target; the window's events go to one here.
    const events = new EventTarget();
    const focused = vi.fn();
    events.addEventListener("zuvi:ext.focus", focused);
    vi.stubGlobal("dispatchEvent", (event: Event) => events.dispatchEvent(event));
    await Promise.all([focusDesktopLinkApp("notes"), focusDesktopLinkApp("notes")]);
    vi.unstubAllGlobals();
    expect((await daemonLog()).map((request) => `${request.method} ${request.path}`)).toEqual(["POST /ext/notes/foreground"]);
    expect(focused).toHaveBeenCalledTimes(1);
    expect((focused.mock.calls[0]![0] as CustomEvent).detail).toEqual({ pluginId: "notes" });
    await expect(focusDesktopLinkApp("missing")).rejects.toThrow("无法打开应用");
  });

  it("opens canonical links, lists waiting apps and relays an app's operations", async () => {
    await fakes().control("daemon", "apps", { pendingApps: ["notes", "../x"], pendingLinks: { notes: ["zuvi-app://notes/a"] } });
    await requestDesktopAppLink("ZUVI-APP://notes/open/today?b=2&a=x+y");
    expect(await pendingDesktopLinkApps()).toEqual(["notes"]);
    expect(await relayAppLinkOperation("notes", "pending", {})).toMatchObject({ links: ["zuvi-app://notes/a"] });
    await relayAppLinkOperation("notes", "claim", { id: "l1" });
    await expect(relayAppLinkOperation("notes", "claim", {})).rejects.toThrow("unknown_app_link_operation");
    const log = await daemonLog();
    expect(log.map((request) => [request.url, request.body ?? null])).toEqual([
      ["/sysapp/app-links/open", { href: "zuvi-app://notes/open/today?a=x%20y&b=2" }],
      ["/sysapp/app-links/pending-apps", null],
      ["/sysapp/app-links/pending?appId=notes", null],
      ["/sysapp/app-links/claim", { appId: "notes", id: "l1" }],
    ]);
    await fakes().control("daemon", "script", [
      { method: "GET", path: "/sysapp/app-links/pending-apps", status: 404, body: {}, times: 1 },
      { method: "GET", path: "/sysapp/app-links/pending-apps", status: 409, body: { error: "busy" }, times: 1 },
    ]);
    await expect(pendingDesktopLinkApps()).rejects.toThrow("app_link_unavailable");
    await expect(pendingDesktopLinkApps()).rejects.toThrow("busy");
  });
});
