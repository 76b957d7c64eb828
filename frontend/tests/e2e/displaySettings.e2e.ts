import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { announceServices, saveScreenshot, skipStartupSplash, useTestBed } from "./support/browser";

// The display preferences and the display, storage and personalization sections in the built app:
// the zoom each font size gives, the wheel gesture, theme import and the theme grid, a storage
// move followed on the page's clock, and the auxiliary models following the engine's
// "config.updated" event.
const ZOOMS = { s: 1.08, m: 1.17, l: 1.26, xl: 1.35, xxl: 1.44, xxxl: 1.53 } as const;
type Size = keyof typeof ZOOMS;

describe("display and storage settings in Chromium", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true });

  beforeEach(async () => {
    await bed.fakes.control("engine", "reset", {});
    await bed.fakes.control("daemon", "reset", {});
    await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
  });

  const putSettings = (settings: unknown) =>
    fetch(`${bed.serviceUrls().engineUrl}/agent/settings`, { method: "PUT", headers: { "content-type": "application/json" }, body: JSON.stringify(settings) });
  const storedSettings = async () => (await (await fetch(`${bed.serviceUrls().engineUrl}/agent/settings`)).json()) as { display?: Record<string, unknown> };

  async function openSettings(path: string, theme = "dark", clock = false): Promise<Page> {
    const page = await bed.newPage();
    await page.setViewportSize({ width: 1280, height: 900 });
    await announceServices(page, bed.serviceUrls());
    await skipStartupSplash(page);
    await page.addInitScript((preference) => localStorage.setItem("zuvi.theme.preference", preference), theme);
    if (clock) await page.clock.install();
    await page.goto(`${bed.server.url}/agent${path}`);
    await page.locator(".tovu-settings-frame").waitFor();
    return page;
  }

  const sizeClasses = (page: Page) => page.evaluate(() => [...document.documentElement.classList].filter((name) => name.startsWith("tovu-fontsize-")));
  const zoomOf = (page: Page, selector: string) => page.evaluate((s) => getComputedStyle(document.querySelector(s)!).zoom, selector);

  it("gives each font size one root class and its zoom, and sizes the marked elements", async () => {
    const page = await openSettings("/settings/display");
    await expect.poll(() => sizeClasses(page)).toEqual(["tovu-fontsize-m"]);
    // A neutral overlay, a dialog box and a box that must still fill its parent, as dialogs draw them.
    await page.evaluate(() => {
      const host = document.createElement("div");
      host.innerHTML = `<div class="tovu-agent tovu-menu-neutral" id="neutral"><div class="tovu-dialog-zoom" id="dialog"></div></div>
        <div id="frame" style="width:600px;height:400px"><div class="tovu-modal-zoom" id="modal"></div></div>`;
      document.body.append(host);
    });
    for (const size of Object.keys(ZOOMS) as Size[]) {
      await page.locator(`[data-display-font-size] [data-value="${size}"]`).click();
      await expect.poll(() => sizeClasses(page)).toEqual([`tovu-fontsize-${size}`]);
      expect(Number(await zoomOf(page, ".tovu-settings-frame"))).toBe(1); // zoomed once, at the root
      expect(Number(await zoomOf(page, ".tovu-agent:not(#neutral)"))).toBeCloseTo(ZOOMS[size], 5);
      expect(Number(await zoomOf(page, "#dialog"))).toBeCloseTo(ZOOMS[size], 5);
      expect(Number(await zoomOf(page, "#neutral"))).toBe(1);
    }
    await page.locator('[data-display-font-size] [data-value="xl"]').click();
    const share = await page.evaluate(() => {
      const modal = document.getElementById("modal")!;
      return [modal.getBoundingClientRect().width / 600, getComputedStyle(modal).zoom];
    });
    expect(share[0]).toBeCloseTo(0.74074, 3);
    expect(Number(share[1])).toBeCloseTo(1.35, 5);
    await expect.poll(async () => (await storedSettings()).display?.fontSize).toBe("xl");
    await page.close();
  });

  it("steps the size with Ctrl or Alt and the wheel, consuming the event and clamping at the ends", async () => {
    await putSettings({ display: { fontSize: "xxxl" } });
    const page = await openSettings("/settings/display");
    await expect.poll(() => sizeClasses(page)).toEqual(["tovu-fontsize-xxxl"]);
    const wheel = (init: { ctrlKey?: boolean; altKey?: boolean; deltaX?: number; deltaY: number }) =>
      page.evaluate((options) => {
        const event = new WheelEvent("wheel", { bubbles: true, cancelable: true, ...options });
        let reachedTarget = false;
        const target = document.querySelector("[data-settings-content]")!;
        target.addEventListener("wheel", () => (reachedTarget = true), { once: true });
        target.dispatchEvent(event);
        return { prevented: event.defaultPrevented, reachedTarget };
      }, init);
    expect(await wheel({ ctrlKey: true, deltaY: -100 })).toEqual({ prevented: true, reachedTarget: false });
    expect(await sizeClasses(page)).toEqual(["tovu-fontsize-xxxl"]);
    // Without a modifier, or without a vertical step, the wheel scrolls as usual.
    expect(await wheel({ deltaY: 100 })).toEqual({ prevented: false, reachedTarget: true });
    expect(await wheel({ altKey: true, deltaX: 100, deltaY: 0 })).toEqual({ prevented: false, reachedTarget: true });

    await page.locator('[data-display-font-size] [data-value="m"]').click();
    await expect.poll(async () => (await storedSettings()).display?.fontSize).toBe("m");
    expect((await wheel({ altKey: true, deltaY: 120 })).prevented).toBe(true);
    expect(await sizeClasses(page)).toEqual(["tovu-fontsize-s"]);
    await expect.poll(async () => (await storedSettings()).display?.fontSize).toBe("s");
    expect(await page.locator('[data-display-font-size] [aria-pressed="true"]').getAttribute("data-value")).toBe("s");
    await page.close();
  });

  it("reads an unknown stored size as m and applies stored reduced motion", async () => {
    await putSettings({ display: { fontSize: "huge", reduceMotion: true } });
    const page = await openSettings("/settings/about");
    await expect.poll(() => sizeClasses(page)).toEqual(["tovu-fontsize-m"]);
    expect(await page.evaluate(() => document.documentElement.classList.contains("tovu-reduce-motion"))).toBe(true);
    expect(await page.evaluate(() => getComputedStyle(document.querySelector("[data-settings-nav]")!).transitionDuration)).toBe("0s");
    await page.close();
  });

  it.each([
    ["s", "dark"],
    ["xxxl", "light"],
  ] as const)("draws the display section at %s in the %s theme", async (size, theme) => {
    await putSettings({ display: { fontSize: size } });
    await bed.fakes.control("engine", "themes", {
      themes: [
        { id: "sunrise", name: "日出", source: "user", status: "ok", base: "light", tokens: { global: { bg: "#FAF3E0", accent: "#E0702B", fg: "#3A2A1A" } } },
        { id: "broken", name: "坏主题", source: "user", status: "corrupted", error: "JSON 解析失败" },
      ],
    });
    const page = await openSettings("/settings/display", theme);
    await page.locator('[data-theme-card="broken"]').waitFor();
    await expect.poll(() => sizeClasses(page)).toEqual([`tovu-fontsize-${size}`]);
    await saveScreenshot(page, `settings-display-${size}-${theme}`);
    await page.locator("[data-settings-block=other]").scrollIntoViewIfNeeded();
    await saveScreenshot(page, `settings-display-${size}-${theme}-more`);
    // Nothing in the section is wider than its column.
    const overflow = await page.evaluate(() => {
      const content = document.querySelector("[data-settings-content]")!;
      return content.scrollWidth - content.clientWidth;
    });
    expect(overflow).toBe(0);
    await page.close();
  });

  it("refuses a theme file over 256 KB without a request, imports a valid one and keeps a corrupted one out of reach", async () => {
    await bed.fakes.control("engine", "themes", { themes: [{ id: "broken", name: "坏主题", source: "user", status: "corrupted", error: "JSON 解析失败" }] });
    const page = await openSettings("/settings/display");
    const broken = page.locator('[data-theme-card="broken"]');
    await broken.waitFor();
    expect(await broken.isDisabled()).toBe(true);
    expect(await broken.getAttribute("title")).toBe("主题已损坏：JSON 解析失败");
    await broken.click({ force: true });
    expect(await broken.getAttribute("aria-pressed")).toBe("false");

    const input = page.locator("[data-theme-import-input]");
    await input.setInputFiles({ name: "big.json", mimeType: "application/json", buffer: Buffer.alloc(300 * 1024, 0x20) });
    await page.getByText("主题文件不能超过 256 KB").waitFor();
    const theme = { id: "sunrise", name: "日出", base: "dark", tokens: { global: { bg: "#201810", accent: "#E0702B" } } };
    await input.setInputFiles({ name: "sunrise.json", mimeType: "application/json", buffer: Buffer.from(JSON.stringify(theme)) });
    await page.getByText("已导入主题“日出”").waitFor();
    const imports = (await bed.fakes.requests("engine")).filter((r) => r.method === "POST" && r.path === "/agent/themes/import");
    expect(imports.map((r) => (r.body as { content: string }).content)).toEqual([JSON.stringify(theme)]);
    await expect.poll(() => page.locator('[data-theme-card="sunrise"]').getAttribute("aria-pressed")).toBe("true");
    expect(await page.evaluate(() => document.documentElement.getAttribute("data-tovu-agent-theme"))).toBe("sunrise");
    await expect.poll(async () => ((await storedSettings()).display as { theme?: string } | undefined)?.theme).toBe("sunrise");
    await page.close();
  });

  it("follows a storage move every two seconds on the page's clock until it is done", async () => {
    const page = await openSettings("/settings/storage", "dark", true);
    let statusReads = 0;
    page.on("request", (request) => {
      if (new URL(request.url()).pathname === "/storage/status") statusReads += 1;
    });
    await page.locator("[data-storage-root]").getByText("/home/u/.zuvi/data").waitFor();
    await page.getByLabel("迁移到新目录").fill("/mnt/data");
    await page.locator('[data-storage-action="start"]').click();
    await page.locator('[data-storage-action="confirm"]').click();
    await page.locator('[data-storage-move="moving"]').getByText("复制中").waitFor();
    await saveScreenshot(page, "settings-storage-moving-dark");
    const afterStart = statusReads;
    for (const phase of ["校验中", "切换中"]) {
      await page.clock.runFor(2000);
      await page.locator('[data-storage-move="moving"]').getByText(phase).waitFor();
    }
    expect(statusReads).toBe(afterStart + 2);
    await page.clock.runFor(2000);
    await page.locator('[data-storage-move="done"]').waitFor();
    await page.locator("[data-storage-root]").getByText("/mnt/data").waitFor();
    const done = statusReads;
    await page.clock.runFor(6000);
    expect(statusReads).toBe(done);
    await page.close();
  });

  it("draws the storage cleanup in the light theme", async () => {
    await bed.fakes.control("daemon", "storage", { previousRoots: ["/home/u/旧数据"], move: { phase: "failed", error: "copy_failed" } });
    const page = await openSettings("/settings/storage", "light");
    await page.locator('[data-storage-move="failed"]').waitFor();
    await page.locator("[data-storage-advanced-toggle]").click();
    await page.getByText("演示应用 (demo.app)").waitFor();
    await saveScreenshot(page, "settings-storage-light");
    await page.close();
  });

  it.each(["dark", "light"])("reloads the auxiliary models on config.updated, drawn in the %s theme", async (theme) => {
    await bed.fakes.control("engine", "composer", { auxConfig: { model: "zv-lite", homeInsights: { systemPrompt: null, enabled: true } } });
    await putSettings({ persona: { onboarded: "1", role: "dev_pro", industry: "金融" }, vuzadi: { defaultModel: "openai/gpt-x", defaultThinkingLevel: "high" } });
    const page = await openSettings("/settings/personalization", theme);
    const auxModel = page.locator('[data-aux-field="model"] [data-settings-dropdown]');
    await auxModel.getByText("Zuvi Lite").waitFor();
    await page.locator("[data-default-model] [data-settings-dropdown]").getByText("GPT X").waitFor();
    await saveScreenshot(page, `settings-personalization-${theme}`);
    await expect.poll(async () => ((await bed.fakes.control("engine", "state")) as { streams: number }).streams).toBeGreaterThan(0);
    await bed.fakes.control("engine", "composer", { auxConfig: { model: "gpt-x-mini", homeInsights: { systemPrompt: null, enabled: true } } });
    await bed.fakes.control("engine", "push", { data: { type: "config.updated", key: "aux" } });
    await auxModel.getByText("GPT X mini").waitFor();
    await page.locator("[data-settings-block=home-insights]").scrollIntoViewIfNeeded();
    await saveScreenshot(page, `settings-personalization-${theme}-home`);
    await page.close();
  });
});
