// The home page in the app against the fake engine and daemon: starter journeys clicked across
// two windows, a storage that refuses writes, an inert overlay that keeps the page from consuming
// attention items or preparing sessions, the return to the window, the version-control chips,
// and how it looks in both themes.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { announceServices, saveScreenshot, skipStartupSplash, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true });
const SCOPE = "http://127.0.0.1:18080|10001";
const LEDGER = `zuvi:home-activity:v1:${encodeURIComponent(SCOPE)}`;
const WORKSPACE = "/work/demo";
const HEADLINE = ".tovu-home-headline-button";

beforeEach(async () => {
  await bed.fakes.control("engine", "reset", {});
  await bed.fakes.control("daemon", "reset", {});
  await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
});

interface OpenOptions {
  /** The ledger this account starts with (the home keys are cleared once per page). */
  ledger?: Record<string, unknown>;
  theme?: "dark" | "light";
  /** Keeps the home keys other pages of this test wrote. */
  keep?: boolean;
  before?: (page: Page) => Promise<unknown>;
}

async function openHome(options: OpenOptions = {}): Promise<Page> {
  const page = await bed.newPage();
  await page.setViewportSize({ width: 1280, height: 860 });
  await announceServices(page, bed.serviceUrls());
  await skipStartupSplash(page);
  await page.addInitScript(
    ([key, ledger, theme, keep]) => {
      if (sessionStorage.getItem("home-test-prepared")) return;
      sessionStorage.setItem("home-test-prepared", "1");
      // The home composer's drafts go too, so a page starts with an empty field.
      const cleared = ["zuvi:home-activity:", "zuvi:agent-draft:home:"];
      if (!keep) for (const name of Object.keys(localStorage)) if (cleared.some((prefix) => name.startsWith(prefix))) localStorage.removeItem(name);
      if (ledger) localStorage.setItem(key, ledger);
      localStorage.setItem("zuvi.theme.preference", theme);
    },
    [LEDGER, options.ledger ? JSON.stringify(options.ledger) : "", options.theme ?? "dark", options.keep ?? false] as const,
  );
  await options.before?.(page);
  await bed.openWorkspace(page);
  await page.locator(".tovu-home[data-phase]").waitFor();
  return page;
}

const phase = (page: Page) => page.locator(".tovu-home").getAttribute("data-phase");
const journey = (page: Page) => page.locator(HEADLINE).getAttribute("data-journey");
const storedLedger = async (page: Page) => JSON.parse((await page.evaluate((key) => localStorage.getItem(key), LEDGER)) ?? "null");
const seen = async (service: "engine" | "daemon", method: string, path: string) =>
  (await bed.fakes.requests(service)).filter((request) => request.method === method && request.path === path);
const preparedCreates = async () =>
  (await seen("engine", "POST", "/agent/sessions")).filter((request) => (request.body as { prepared?: boolean })?.prepared === true);
const defaultReads = async () => (await seen("daemon", "GET", "/sysapp/model-selection/workspace")).length;
const frames = (page: Page, count: number) =>
  page.evaluate((n) => new Promise<void>((resolve) => {
    const step = (left: number) => (left === 0 ? resolve() : requestAnimationFrame(() => step(left - 1)));
    step(n);
  }), count);

/** Clicks the headline's journey and waits until the headline moved on. */
async function clickJourney(page: Page): Promise<void> {
  const before = await journey(page);
  await page.locator(HEADLINE).click();
  await expect.poll(() => journey(page)).not.toBe(before);
}

const downloadsLedger = { v: 1, journeyVersion: 2, guideChoice: "understand", downloads: { "app.weather": 10 } };
const publishWeather = () => bed.fakes.control("daemon", "market", { published: [{ id: "app.weather", name: "天气", downloads: 12 }] });

describe("home page in Chromium", () => {
  it("switches both windows to attention once the eight journeys are clicked across them", async () => {
    const first = await openHome();
    await expect.poll(() => journey(first)).toBe("ask-zuvi");
    expect(await first.locator(".tovu-home-title").textContent()).toBe("Zuvi能做什么");
    const second = await openHome({ keep: true });
    await expect.poll(() => journey(second)).toBe("build-tasks");

    for (let i = 0; i < 4; i += 1) await clickJourney(first);
    // The second window merges the first one's clicks and moves past them.
    await expect.poll(() => journey(second)).toBe("ai-news");
    for (let i = 0; i < 3; i += 1) await clickJourney(second);
    await second.locator(HEADLINE).click();

    await expect.poll(() => phase(second)).toBe("attention");
    await expect.poll(() => phase(first)).toBe("attention");
    expect((await storedLedger(first)).clickedIds).toHaveLength(8);
    // The journey's prompt went into the composer, its app link shown as the app's name.
    expect(await second.locator(".tovu-home-composer textarea").inputValue()).toContain("请安装并打开博主追踪，");
    await first.reload();
    await expect.poll(() => phase(first)).toBe("attention");
    await first.close();
    await second.close();
  });

  it("says so when the storage refuses to keep the progress, and goes on in memory", async () => {
    const page = await openHome({
      before: (p) =>
        p.addInitScript(() => {
          const setItem = Storage.prototype.setItem;
          Storage.prototype.setItem = function (key: string, value: string) {
            if (key.startsWith("zuvi:home-activity:")) throw new DOMException("quota", "QuotaExceededError");
            return setItem.call(this, key, value);
          };
        }),
    });
    await page.getByText("进度暂时只保存在本次使用中，请检查本机存储。").waitFor();
    await clickJourney(page);
    expect(await phase(page)).toBe("journey");
    await page.close();
  });

  it("behind an inert overlay neither consumes the shown item nor prepares a session; once uncovered it does both", async () => {
    await publishWeather();
    const page = await openHome({
      ledger: downloadsLedger,
      before: (p) =>
        p.addInitScript(() => {
          new MutationObserver((_, observer) => {
            const main = document.querySelector(".tovu-agent-main");
            if (!main) return;
            main.setAttribute("inert", "");
            observer.disconnect();
          }).observe(document, { subtree: true, childList: true });
        }),
    });
    const headline = page.locator(`${HEADLINE}[data-attention="downloads:app.weather"]`);
    await headline.waitFor({ state: "attached" });
    expect(await page.locator(".tovu-home-title").textContent()).toBe("天气有新下载");
    await frames(page, 10);
    // Let a model default load settle, so a prepare would have had its chance.
    await expect.poll(defaultReads).toBeGreaterThan(0);
    await frames(page, 10);
    expect(Object.keys((await storedLedger(page)).consumed ?? {})).toEqual([]);
    expect(await preparedCreates()).toEqual([]);

    await page.evaluate(() => document.querySelector(".tovu-agent-main")!.removeAttribute("inert"));
    const consumedWeather = async () => Object.keys((await storedLedger(page)).consumed ?? {}).some((key) => key.startsWith('["item","downloads:app.weather"'));
    await expect.poll(consumedWeather).toBe(true);
    await expect.poll(async () => (await preparedCreates()).length).toBe(1);
    await page.close();
  });

  it("reloads the workspace default and prepares a session when the window gets focus again", async () => {
    // The first background creation fails, so nothing is prepared until the page tries again.
    await bed.fakes.control("engine", "script", { method: "POST", path: "/agent/sessions", status: 500, body: { error: { code: "internal", message: "busy" } }, times: 1 });
    const page = await openHome();
    await expect.poll(async () => (await preparedCreates()).length).toBe(1);
    const before = await defaultReads();
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await expect.poll(defaultReads).toBeGreaterThan(before);
    await expect.poll(async () => (await preparedCreates()).length).toBe(2);
    await page.close();
  });

  it("puts the composer 56 px lower without repositories, right under the chips with one", async () => {
    const marginTop = (page: Page) => page.locator(".tovu-home-composer").evaluate((element) => getComputedStyle(element).marginTop);
    const bare = await openHome();
    await bare.locator(".tovu-home-composer textarea").waitFor();
    expect(await marginTop(bare)).toBe("56px");
    expect(await bare.locator(".tovu-vcs-list").count()).toBe(0);
    await bare.close();

    await bed.fakes.control("engine", "session-page", { vcs: [{ type: "git", name: "demo", branch: "main", root: WORKSPACE }] });
    const page = await openHome();
    const chip = page.locator(".tovu-vcs-chip");
    await chip.waitFor();
    expect(await chip.getAttribute("title")).toBe("git · demo · main · /work/demo");
    expect(await chip.getAttribute("data-status-key")).toBe("vcs:git:/work/demo");
    expect(await marginTop(page)).toBe("0px");
    await page.close();
  });

  it.each(["dark", "light"] as const)("looks right in the %s theme with a journey and an attention item", async (theme) => {
    const page = await openHome({ theme });
    await expect.poll(() => journey(page)).toBe("ask-zuvi");
    await page.locator(".tovu-home-composer textarea").waitFor();
    await saveScreenshot(page, `home-journey-${theme}`);
    await page.close();

    await publishWeather();
    const attention = await openHome({ theme, ledger: downloadsLedger });
    await attention.locator(`${HEADLINE}[data-attention]`).waitFor();
    await saveScreenshot(attention, `home-attention-${theme}`);
    await attention.close();
  });
});
