// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import {
  appCatalog,
  CATALOGUE_KEY,
  createTilePointer,
  fillAppCatalog,
  matchesFavoriteFilter,
  openAppById,
  openAppLink,
  placeholderEntry,
  refreshAppCatalog,
  resetAppCatalogForTests,
  type CatalogueEntry,
} from "../../../src/apps/catalogue";
import { createManualClock } from "../../support/manualClock";
import { useFakeDaemon } from "../support/fakeDaemon";

const { fakes, daemonLog } = useFakeDaemon();

const installedApp = (id: string, extra: Record<string, unknown> = {}) => ({ manifest: { id, name: id, version: "1.0.0", ui: { entry: "index.html" } }, status: "stopped", ...extra });
const stored = () => JSON.parse(localStorage.getItem(CATALOGUE_KEY) ?? "null") as CatalogueEntry[];

/** The window events dispatched while `run` runs, as [name, detail]. */
async function windowEvents(names: string[], run: () => Promise<unknown>): Promise<Array<[string, unknown]>> {
  const seen: Array<[string, unknown]> = [];
  const listener = (event: Event) => seen.push([event.type, (event as CustomEvent).detail]);
  for (const name of names) window.addEventListener(name, listener);
  try {
    await run();
  } finally {
    for (const name of names) window.removeEventListener(name, listener);
  }
  return seen;
}

beforeEach(() => {
  localStorage.clear();
  resetAppCatalogForTests();
});

describe("the app catalogue", () => {
  it("lists a private installed app in memory only, and stores no `owned`", async () => {
    const items = [
      { id: "notes", name: "笔记", version: "0.3.0", visibility: "private" },
      { id: "demo.app", name: "演示应用", version: "1.0.0", visibility: "public", owned: true },
      { id: "market.only", name: "市场应用", version: "2.0.0", owned: false },
    ];
    await fakes().control("daemon", "market", { items });
    await fakes().control("daemon", "storage", { apps: [installedApp("notes"), installedApp("local.tool", { visibility: "private" }), installedApp("demo.app")] });
    const listed = await refreshAppCatalog();
    expect(listed.map((entry) => [entry.id, entry.visibility, entry.installed])).toEqual([
      ["notes", "private", true],
      ["demo.app", "public", true],
      ["market.only", undefined, false],
      ["local.tool", "private", true],
    ]);
    expect(stored().map((entry) => entry.id)).toEqual(["demo.app", "market.only"]);
    expect(stored().some((entry) => "owned" in entry)).toBe(false);
    // The marketplace no longer says private: the installed side still does, and persisted
    // stays without it.
    await fakes().control("daemon", "market", { items: [{ ...items[0], visibility: "public" }] });
    await fakes().control("daemon", "storage", { apps: [installedApp("notes", { visibility: "private" })] });
    await refreshAppCatalog();
    expect(appCatalog().find((entry) => entry.id === "notes")?.visibility).toBe("private");
    expect(stored().map((entry) => [entry.id, entry.installed])).toEqual([
      ["demo.app", false],
      ["market.only", false],
    ]);
  });

  it("starts from the stored public entries and shares a refresh without a query", async () => {
    localStorage.setItem(
      CATALOGUE_KEY,
      JSON.stringify([{ id: "kept", name: "留下" }, { id: "hidden", name: "私有", visibility: "private" }, { id: 3, name: "bad" }, { id: "noname" }]),
    );
    resetAppCatalogForTests();
    expect(appCatalog().map((entry) => entry.id)).toEqual(["kept"]);
    await Promise.all([refreshAppCatalog(), refreshAppCatalog()]);
    expect((await daemonLog()).filter((request) => request.path === "/ext/list")).toHaveLength(1);
  });

  it("keeps the installed apps listed when the marketplace fails, and reports the failure", async () => {
    await fakes().control("daemon", "script", { method: "GET", path: "/ext/market/search", status: 502, body: { error: "down" } });
    await expect(refreshAppCatalog()).rejects.toThrow("应用搜索请求失败（HTTP 502）");
    expect(appCatalog().map((entry) => [entry.id, entry.installed])).toEqual([
      ["demo.app", true],
      ["notes", true],
    ]);
  });

  it("fetches missing details four at a time and leaves failures out", async () => {
    const ids = Array.from({ length: 10 }, (_, n) => `app${n}`);
    await fakes().control("daemon", "market", { items: ids.map((id) => ({ id, name: id, version: "1.0.0" })) });
    await fakes().control("daemon", "script", [
      { method: "GET", path: "/ext/market/detail/app3", delayMs: 60, status: 500, body: { ok: false, error: "boom" } },
      ...ids.map((id) => ({ method: "GET", path: `/ext/market/detail/${id}`, delayMs: 60, passThrough: true })),
    ]);
    await fillAppCatalog([...ids, "app0", "../bad"]);
    const details = (await daemonLog()).filter((request) => request.path.startsWith("/ext/market/detail/"));
    expect(details.map((request) => request.path).sort()).toEqual(ids.map((id) => `/ext/market/detail/${id}`).sort());
    const mostAtOnce = Math.max(...details.map((one) => details.filter((other) => other.at <= one.at && (other.doneAt ?? Infinity) > one.at).length));
    expect(mostAtOnce).toBe(4);
    expect(appCatalog().map((entry) => entry.id).sort()).toEqual(ids.filter((id) => id !== "app3").sort());
    // Known ids are not asked again.
    await fakes().control("daemon", "requests", undefined, "DELETE");
    await fillAppCatalog(ids.slice(0, 2));
    expect(await daemonLog()).toEqual([]);
  });
});

describe("opening apps and app links", () => {
  it.each([
    ["an invalid link", "zuvi-app://", [], "应用链接格式不正确"],
    ["a link to an app not installed", "zuvi-app://market.only/open", [["zuvi:open-apps", { tab: "all", appId: "market.only" }]], null],
    ["a link to an installed app", "zuvi-app://notes/open?day=1", [], null],
  ])("%s", async (_, link, events, failure) => {
    let error: string | null = null;
    const seen = await windowEvents(["zuvi:open-apps", "zuvi:ext.focus"], () => openAppLink(link).catch((caught: Error) => (error = caught.message)));
    expect([seen, error]).toEqual([events, failure]);
  });

  it("opens the app itself when links are unavailable, enabling a disabled app first", async () => {
    await fakes().control("daemon", "storage", { apps: [installedApp("notes", { status: "disabled" }), { manifest: { id: "cli.only", name: "命令" }, status: "stopped" }] });
    await fakes().control("daemon", "script", { method: "POST", path: "/sysapp/app-links/open", status: 404, body: {} });
    const seen = await windowEvents(["zuvi:ext.focus"], () => openAppLink("zuvi-app://notes"));
    expect(seen).toEqual([["zuvi:ext.focus", { pluginId: "notes" }]]);
    const steps = (await daemonLog()).map((request) => `${request.method} ${request.path}`).filter((step) => step.startsWith("POST /ext/notes"));
    expect(steps).toEqual(["POST /ext/notes/enable", "POST /ext/notes/foreground"]);
    await expect(openAppById("cli.only")).rejects.toThrow("此应用提供命令功能，没有可打开的界面");
    // An unreachable marketplace does not keep an installed app closed.
    await fakes().control("daemon", "script", { method: "GET", path: "/ext/market/search", status: 502, body: { error: "down" } });
    expect(await windowEvents(["zuvi:ext.focus"], () => openAppById("notes"))).toEqual([["zuvi:ext.focus", { pluginId: "notes" }]]);
  });
});

describe("favourite filters", () => {
  const entry = (name: string, extra: Partial<CatalogueEntry> = {}): CatalogueEntry => ({ ...placeholderEntry(name), name, description: "", ...extra });
  it.each([
    [entry("系统日志"), "工具", "", true],
    [entry("x", { tags: ["Utility"] }), "工具", "", true],
    [entry("x", { description: "system monitor" }), "工具", "", false],
    [entry("x", { id: "changelog" }), "工具", "", true],
    [entry("画图板", { id: "paint" }), "创意", "", true],
    [entry("画图板", { id: "paint" }), "创意", " PAINT ", true],
    [entry("画图板", { id: "paint" }), "创意", "notes", false],
    [entry("anything"), "全部", "", true],
    [placeholderEntry("ghost"), "全部", "暂未取得", true],
  ])("%o under %s with search %j: %s", (candidate, category, search, listed) => {
    expect(matchesFavoriteFilter(candidate, search, category)).toBe(listed);
  });
});

describe("tile pointer", () => {
  function machine(sorting = false) {
    const clock = createManualClock();
    const calls: string[] = [];
    let sortMode = sorting;
    const pointer = createTilePointer(
      {
        sortMode: () => sortMode,
        enterSortMode: () => ((sortMode = true), calls.push("sort")),
        setDragging: (id) => calls.push(`drag ${id}`),
        openMenu: (id, x, y) => calls.push(`menu ${id} ${x},${y}`),
        closeMenu: () => calls.push("close menu"),
        moveBefore: (id, before) => calls.push(`move ${id} before ${before}`),
        open: (id) => calls.push(`open ${id}`),
      },
      { set: (run, ms) => clock.setTimer(run, ms), clear: (handle) => clock.clearTimer(handle) },
    );
    return { pointer, clock, calls };
  }

  it("enters sort mode and opens the menu after 500 ms, and swallows the click that ends the press", async () => {
    const { pointer, clock, calls } = machine();
    pointer.down("a", 10, 10);
    await clock.advance(499);
    expect(calls).toEqual([]);
    await clock.advance(1);
    expect(calls).toEqual(["sort", "drag a", "menu a 10,10"]);
    pointer.up("a");
    pointer.click("a");
    expect(calls.at(-1)).toBe("drag null");
    await clock.advance(1);
    pointer.click("a");
    expect(calls).not.toContain("open a");
  });

  it("cancels the long press after a 9 px move, and a plain click opens the app", async () => {
    const { pointer, clock, calls } = machine();
    pointer.down("a", 10, 10);
    pointer.move(18, 10);
    await clock.advance(300);
    pointer.move(19, 10);
    await clock.advance(600);
    pointer.up("a");
    pointer.click("a");
    expect(calls).toEqual(["open a"]);
  });

  it("moves a dragged tile before the tile it is dropped on, closing the menu once", async () => {
    const { pointer, clock, calls } = machine(true);
    pointer.down("a", 0, 0);
    pointer.move(30, 0);
    pointer.move(60, 0);
    pointer.up("c");
    pointer.click("c");
    await clock.advance(1);
    pointer.click("b");
    expect(calls).toEqual(["drag a", "close menu", "move a before c", "drag null"]);
  });
});
