import { describe, expect, it, vi } from "vitest";
import type { MarketItem } from "../../../src/apps/api";
import { searchMarket, installFromMarket } from "../../../src/apps/api";
import {
  collectMarketplaceAppUpdates,
  createMarketplaceUpdateStore,
  formatMarketplaceUpdateSummary,
  formatMarketplaceUpdateTooltip,
  isVersionNewer,
  type MarketplaceAppUpdate,
} from "../../../src/apps/updates";
import { createUpdateNoticeFlow, DISMISSED_VERSIONS_KEY, SUPPRESS_KEY } from "../../../src/apps/updates/noticeFlow";
import { createManualClock, until } from "../../support/manualClock";
import { useFakeDaemon } from "../support/fakeDaemon";

const { fakes, daemonLog } = useFakeDaemon();

const item = (id: string, version: string, localVersion: string | undefined, extra: Partial<MarketItem> = {}): MarketItem => ({
  id,
  name: id,
  version,
  installed: localVersion !== undefined,
  ...(localVersion !== undefined ? { localVersion } : {}),
  ...extra,
});

const update = (n: number): MarketplaceAppUpdate => ({ id: `a${n}`, name: `应用${n}`, localVersion: "1.0.0", latestVersion: `1.${n}.0`, stage: "release" });

describe("version order and the update list", () => {
  it.each([
    ["1.2", "1.2.1", true],
    ["v2.0.0", "2.0", false],
    ["1.10.0", "1.9.9", false],
    ["1.9.9", "1.10.0", true],
    ["x", "0.0.1", true],
    ["1.2.3-beta", "1.2.3", false],
    ["V1.0.0", "1.0.1", true],
  ])("isVersionNewer(%s, %s) is %s", (installed, offered, newer) => {
    expect(isVersionNewer(installed, offered)).toBe(newer);
  });

  it("keeps the newest offer per installed app, sorted by name ignoring case and accents", () => {
    const list = collectMarketplaceAppUpdates([
      item("notes", "1.3.0", "1.2.0", { name: "notes" }),
      item("notes", "1.4.0", "1.2.0", { name: "notes", localPath: "/apps/notes", stage: "beta" }),
      item("Éditeur", "2.0.0", "1.0.0", { name: "Éditeur" }),
      item("alpha", "1.0.0", "1.0.0", { name: "alpha" }), // up to date
      item("beta", "9.0.0", undefined, { name: "beta" }), // not installed
    ]);
    expect(list).toEqual([
      { id: "Éditeur", name: "Éditeur", localVersion: "1.0.0", latestVersion: "2.0.0", stage: "release" },
      { id: "notes", name: "notes", localVersion: "1.2.0", latestVersion: "1.4.0", stage: "beta", localPath: "/apps/notes" },
    ]);
  });

  it("writes the tooltip and the summary for none, one and several updates", () => {
    expect(formatMarketplaceUpdateTooltip([])).toBe("应用");
    expect(formatMarketplaceUpdateTooltip([update(4)])).toBe("应用4 有新版本\n\n新版 1.4.0 已发布，当前使用的是 1.0.0。\n点击查看并更新");
    const seven = [1, 2, 3, 4, 5, 6, 7].map(update);
    expect(formatMarketplaceUpdateTooltip(seven).split("\n")).toEqual([
      "7 个应用可以更新",
      "",
      "应用1：新版 1.1.0",
      "应用2：新版 1.2.0",
      "应用3：新版 1.3.0",
      "应用4：新版 1.4.0",
      "应用5：新版 1.5.0",
      "还有 2 个应用也有新版本",
      "",
      "点击查看并更新",
    ]);
    expect(formatMarketplaceUpdateSummary([])).toBe("");
    expect(formatMarketplaceUpdateSummary([update(1)])).toBe("应用1 发布了新版本 1.1.0。");
    expect(formatMarketplaceUpdateSummary(seven)).toBe("应用1、应用2等 7 个应用发布了新版本。");
  });
});

const daemonStore = () =>
  createMarketplaceUpdateStore({ search: (q, stage) => searchMarket(q, stage ? { stage } : {}), install: installFromMarket, now: () => Date.now() });

const MARKET = {
  items: [
    { id: "demo.app", name: "演示应用", version: "1.4.0", stage: "release" },
    { id: "demo.app", name: "演示应用", version: "1.3.0", stage: "release" },
    { id: "notes", name: "笔记", version: "0.3.0", stage: "release" },
  ],
};

describe("the update store against the daemon", () => {
  it("shares one check between callers and searches without a stage when the release stage is empty", async () => {
    await fakes().control("daemon", "market", { items: [{ id: "demo.app", name: "演示应用", version: "2.0.0", stage: "beta" }] });
    const store = daemonStore();
    const [first, second] = await Promise.all([store.refresh(), store.refresh()]);
    expect(first).toBe(second);
    expect(first.map((u) => [u.id, u.latestVersion, u.stage])).toEqual([["demo.app", "2.0.0", "beta"]]);
    expect((await daemonLog()).map((r) => r.url)).toEqual(["/ext/market/search?q=&stage=release", "/ext/market/search?q="]);
    expect(store.known()).toBe(true);
    expect(store.checking()).toBe(false);
  });

  it("keeps the previous list after a failed check and is no longer known", async () => {
    await fakes().control("daemon", "market", MARKET);
    const store = daemonStore();
    await store.refresh();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await fakes().control("daemon", "script", { method: "GET", path: "/ext/market/search", status: 502, body: { error: "down" } });
    const after = await store.refresh();
    expect(after.map((u) => u.latestVersion)).toEqual(["1.4.0"]);
    expect(store.updates()).toBe(after);
    expect(store.known()).toBe(false);
    expect(warn).toHaveBeenCalledWith("[Zuvi] failed to check marketplace app updates:", expect.anything());
    warn.mockRestore();
  });

  it("installs one update at a time, refuses an id without update, and refreshes after success", async () => {
    await fakes().control("daemon", "market", MARKET);
    const store = daemonStore();
    await store.refresh();
    expect(await store.install("notes")).toEqual({ ok: false, error: "当前应用没有可用更新" });
    const running = store.install("demo.app");
    expect(store.installingId()).toBe("demo.app");
    expect(await store.install("demo.app")).toEqual({ ok: false, error: "已有应用正在更新，请稍后再试" });
    expect((await running).ok).toBe(true);
    expect(store.installingId()).toBeNull();
    expect(store.updates()).toEqual([]);
    expect((await daemonLog()).some((r) => r.url === "/ext/market/download/demo.app?stage=release")).toBe(true);
  });
});

describe("the update notice's flow", () => {
  function setup(updates: () => MarketplaceAppUpdate[], settingOn: unknown = undefined) {
    const clock = createManualClock();
    const storage = new Map<string, unknown>();
    const opened: unknown[] = [];
    const store = {
      refresh: vi.fn(async () => updates()),
      updateFor: (id: string) => updates().find((u) => u.id === id),
      install: vi.fn(async () => ({ ok: true })),
      installingId: () => null,
    };
    const disableNotifications = vi.fn(async () => {
      throw new Error("engine down");
    });
    const flow = createUpdateNoticeFlow({
      store,
      loadSettings: async () => ({}),
      notificationsSetting: () => settingOn,
      disableNotifications,
      readJson: (key) => storage.get(key) ?? null,
      writeJson: (key, value) => storage.set(key, value),
      openApps: (detail) => opened.push(detail),
      setTimer: clock.setTimer,
      clearTimer: clock.clearTimer,
      setRepeating: clock.setRepeating,
      clearRepeating: clock.clearRepeating,
    });
    const stop = flow.mount();
    return { clock, storage, opened, store, flow, stop, disableNotifications };
  }

  it("first checks after 2.2 s, shows a key once per window, hides after 10 s and checks every 10 minutes", async () => {
    const { clock, flow, store, stop } = setup(() => [update(4)]);
    await clock.advance(2_199);
    expect(store.refresh).not.toHaveBeenCalled();
    await clock.advance(1);
    await until(() => flow.notice() !== null);
    expect(flow.notice()).toMatchObject({ tone: "info", title: "应用4 有新版本", message: "新版 1.4.0 已发布，当前使用的是 1.0.0。", primaryLabel: "立即更新", skipLabel: "忽略此版本", canDisable: true, updateId: "a4" });
    await clock.advance(10_000);
    expect(flow.notice()).toBeNull();
    await clock.advance(600_000);
    expect(store.refresh).toHaveBeenCalledTimes(2);
    expect(flow.notice()).toBeNull(); // the same key is not shown twice
    stop();
  });

  it("skips a version for good; a newer one is offered again", async () => {
    let latest = "1.4.0";
    const { clock, flow, storage, stop } = setup(() => [{ ...update(4), latestVersion: latest }]);
    await clock.advance(2_200);
    await until(() => flow.notice() !== null);
    flow.skip();
    expect(flow.notice()).toBeNull();
    expect(storage.get(DISMISSED_VERSIONS_KEY)).toEqual(["a4@1.4.0"]);
    await flow.check(true);
    expect(flow.notice()).toBeNull();
    latest = "1.5.0";
    await flow.check(true);
    expect(flow.notice()?.title).toBe("应用4 有新版本");
    stop();
  });

  it("opens the apps page's mine tab from the several-apps notice without installing", async () => {
    const { flow, opened, store, stop } = setup(() => [1, 2, 3, 4, 5].map(update));
    await flow.check(true);
    expect(flow.notice()).toMatchObject({
      title: "有应用可以更新了",
      message: "应用1、应用2等 5 个应用发布了新版本。",
      details: "应用1：新版 1.1.0；应用2：新版 1.2.0；应用3：新版 1.3.0；应用4：新版 1.4.0",
      primaryLabel: "查看更新",
    });
    expect(flow.notice()?.updateId).toBeUndefined();
    await flow.primary();
    expect(opened).toEqual([{ tab: "mine" }]);
    expect(store.install).not.toHaveBeenCalled();
    expect(flow.notice()).toBeNull();
    stop();
  });

  it("installs from the one-app notice and reports success or the failure with a retry", async () => {
    const { flow, store, stop } = setup(() => [update(4)]);
    await flow.check(true);
    await flow.primary();
    expect(flow.notice()).toMatchObject({ tone: "success", title: "应用已更新", message: "应用4 已更新到 1.4.0。", secondaryLabel: "知道了" });
    stop();
    const failing = setup(() => [update(5)]);
    failing.store.install.mockResolvedValueOnce({ ok: false, error: "磁盘已满" } as never);
    await failing.flow.check(true);
    await failing.flow.primary();
    expect(failing.flow.notice()).toMatchObject({ tone: "error", title: "更新失败", message: "磁盘已满", primaryLabel: "重试", secondaryLabel: "稍后", canDisable: true, updateId: "a5" });
    failing.stop();
  });

  it("turns the notices off: the suppress key, the engine setting (its failure ignored), and silence after", async () => {
    const { flow, storage, disableNotifications, stop } = setup(() => [update(4)]);
    await flow.check(true);
    flow.disable();
    expect(storage.get(SUPPRESS_KEY)).toBe(true);
    expect(disableNotifications).toHaveBeenCalledTimes(1);
    expect(flow.notice()).toBeNull();
    stop();
    const off = setup(() => [update(5)], false);
    await off.flow.check(true);
    expect(off.flow.notice()).toBeNull();
    off.stop();
  });
});
