// Favourite apps across browser windows and devices: real local storage with its storage events
// between pages of one profile, separate profiles as separate devices, the fake daemon merging.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { announceServices, launchBrowser, useTestBed, type TestBrowser } from "./support/browser";

const bed = useTestBed({ serve: "harness", services: ["daemon"], signedIn: true });
beforeEach(async () => {
  await bed.fakes.control("daemon", "reset", {});
  await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
});

async function openWindow(browser: TestBrowser | null = null): Promise<Page> {
  const page = await (browser ? browser.context.newPage() : bed.newPage());
  await announceServices(page, bed.serviceUrls());
  await bed.openHarness(page);
  return page;
}

const sync = (page: Page) => page.evaluate(() => window.__harness.apps.favorites.syncFavorites().then(() => "ok", (error: Error) => error.message));
const ids = (page: Page) => page.evaluate(() => window.__harness.apps.favorites.favoriteIds());
const setOn = (page: Page, id: string) => page.evaluate((app) => window.__harness.apps.favorites.setFavorite(app, true).then(() => "ok", (error: Error) => error.message), id);

describe("favourite apps in the browser", () => {
  it("merges what two devices added offline", async () => {
    const other = await launchBrowser();
    try {
      const [one, two] = [await openWindow(), await openWindow(other)];
      expect([await sync(one), await sync(two)]).toEqual(["ok", "ok"]);
      await bed.fakes.control("daemon", "script", { method: "POST", path: "/ext/market/favorites", status: 503, body: { ok: false, error: "网络不可用" }, times: 2 });
      expect([await setOn(one, "notes"), await setOn(two, "demo.app")]).toEqual(["网络不可用", "网络不可用"]);
      expect([await ids(one), await ids(two)]).toEqual([["notes"], ["demo.app"]]);
      expect([await sync(one), await sync(two), await sync(one)]).toEqual(["ok", "ok", "ok"]);
      expect([(await ids(one)).sort(), (await ids(two)).sort()]).toEqual([["demo.app", "notes"], ["demo.app", "notes"]]);
      await one.close();
    } finally {
      await other.close();
    }
  });

  it("keeps all changes of two windows on one scope under distinct sequences", async () => {
    const [left, right] = [await openWindow(), await openWindow()];
    expect([await sync(left), await sync(right)]).toEqual(["ok", "ok"]);
    const apps = Array.from({ length: 20 }, (_, i) => `app${i}`);
    // Local storage reaches another window's process a moment after the write, as a person moving
    // to the other window would find it: each window takes its turn once it shows the last change.
    for (const [i, id] of apps.entries()) {
      const page = i % 2 ? right : left;
      await expect.poll(async () => (await ids(page)).length).toBe(i);
      await page.evaluate(async (app) => {
        window.__harness.apps.favorites.toggleFavorite(app);
        await window.__harness.apps.favorites.favorites().store.idle();
      }, id);
    }
    await expect.poll(async () => [(await ids(left)).length, (await ids(right)).length]).toEqual([20, 20]);
    const posted = (await bed.fakes.requests("daemon"))
      .filter((request) => request.method === "POST" && request.path === "/ext/market/favorites")
      .flatMap((request) => (request.body as { commands: Array<{ clientId: string; sequence: number; operation: { kind: string } }> }).commands)
      .filter((command) => command.operation.kind === "set");
    expect(new Set(posted.map((command) => `${command.clientId}#${command.sequence}`)).size).toBe(20);
    expect(new Set(posted.map((command) => command.clientId)).size).toBe(1);
    const third = await openWindow();
    expect(await sync(third)).toBe("ok");
    expect((await ids(third)).sort()).toEqual([...apps].sort());
    for (const page of [left, right, third]) await page.close();
  });
});
