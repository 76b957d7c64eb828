// The app stage in the workspace's app pane: pooled app frames on their own origins, docked over
// the pane and parked when another app shows, the phone preview, the daemon's app events, the
// active-tab intent and the AI provider panel.
import type { Frame, Page } from "playwright-core";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { announceServices, saveScreenshot, skipStartupSplash, useTestBed, WORKSPACE_FRAME } from "./support/browser";

const app = (id: string, status: string, extra: Record<string, unknown> = {}) => ({
  manifest: { id, name: `应用${id}`, version: "1.0.0", ui: { entry: "index.html" }, ...extra },
  status,
});
const storedGroups = (ids: string[], active: string) =>
  JSON.stringify({
    left: { tabs: [{ id: "zuvi-chat", kind: "chat", title: "Zuvi 对话" }], activeTabId: "zuvi-chat" },
    right: { tabs: ids.map((id) => ({ id: `plugin:${id}`, kind: "plugin", title: id, pluginId: id })), activeTabId: `plugin:${active}` },
  });
const FRAME = (key: string) => `#zuvi-plugin-iframe-keepalive-root iframe[data-plugin-id="${key}"]`;

describe("the app stage in the app pane", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true, resetDaemonEachTest: true });

  // A page left open by a failed case would keep its connections to the fake daemon.
  const pages: Page[] = [];
  beforeEach(async () => {
    await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
  });
  afterEach(async () => {
    await Promise.all(pages.splice(0).map((page) => page.close().catch(() => {})));
  });

  async function openWorkspace(options: { groups?: string; paneOpen?: boolean; theme?: "light" | "dark" } = {}): Promise<Page> {
    const page = await bed.newPage();
    pages.push(page);
    page.setDefaultTimeout(10_000);
    await page.addInitScript(
      ([open, text, theme]) => {
        if (window !== window.top) return;
        localStorage.setItem("zuvi_ext_right_pane_open", String(open));
        localStorage.setItem("zuvi:agent-sidebar-docked", "true");
        localStorage.setItem("zuvi.theme.preference", theme);
        if (text) localStorage.setItem("zuvi_agent_split_pane_groups", text);
        else localStorage.removeItem("zuvi_agent_split_pane_groups");
      },
      [options.paneOpen ?? true, options.groups ?? "", options.theme ?? "light"] as const,
    );
    await page.setViewportSize({ width: 1400, height: 860 });
    await announceServices(page, bed.serviceUrls());
    await skipStartupSplash(page);
    await page.goto(bed.server.url + "/");
    await page.locator(WORKSPACE_FRAME).waitFor();
    // Pushed events reach only a connected stream.
    await bed.fakes.requestsSeen("daemon", "GET", "/ext/events");
    await bed.fakes.requestsSeen("daemon", "GET", "/ext/list");
    return page;
  }
  const requests = async (method: string, path: string) => (await bed.fakes.requests("daemon")).filter((r) => r.method === method && r.path === path);
  const pageLoads = async (id: string, which = "ui") => (await requests("GET", `/ext/${id}/${which}/index.html`)).length;
  const activeTabPosts = async () => (await requests("POST", "/sysapp/intent/active-tab")).map((r) => (r.body as { pluginId: string }).pluginId);
  const focus = (id: string) => bed.fakes.control("daemon", "push", { data: { type: "ext.ui.focus", pluginId: id } });
  const appFrame = (page: Page, id: string, which = "ui"): Frame => page.frames().find((frame) => frame.url().includes(`${id}.localhost`) && frame.url().includes(`/${which}/index.html`))!;
  const ask = (frame: Frame, message: unknown) => frame.evaluate((m) => (window as unknown as { zuviAsk(m: unknown): void }).zuviAsk(m), message);
  const frameBox = (page: Page, key: string) =>
    page.locator(FRAME(key)).evaluate((frame: HTMLIFrameElement) => ({
      left: frame.style.left,
      width: frame.style.width,
      height: frame.style.height,
      loaded: frame.dataset.zuviLoaded ?? null,
      hidden: frame.getAttribute("aria-hidden"),
    }));

  it.each(["light", "dark"] as const)("docks an app on focus, parks it keeping its size, and follows code changes and uninstalls (%s)", async (theme) => {
    await bed.fakes.control("daemon", "storage", { apps: [app("alpha", "stopped", { mobileContentHash: "h1" }), app("beta", "stopped")] });
    const page = await openWorkspace({ paneOpen: false, theme });

    await focus("alpha");
    await page.locator('[data-app-window="alpha"]').waitFor();
    await page.locator(".zuvi-ext-window-loading").waitFor({ state: "detached" });
    await expect.poll(() => appFrame(page, "alpha")?.locator("h1").textContent()).toBe("alpha");
    // The frame covers the app window's frame host.
    const host = (await page.locator(".zuvi-ext-window-frame-host").boundingBox())!;
    const docked = (await page.locator(FRAME("alpha")).boundingBox())!;
    expect(Math.abs(docked.x - host.x) + Math.abs(docked.y - host.y) + Math.abs(docked.width - host.width)).toBeLessThan(2);
    // So it does under the workspace's font-size zoom.
    const classes = await page.evaluate(() => document.documentElement.className);
    await page.evaluate(() => {
      const root = document.documentElement;
      for (const name of [...root.classList]) if (name.startsWith("tovu-fontsize-")) root.classList.remove(name);
      root.classList.add("tovu-fontsize-xl");
    });
    await expect
      .poll(async () => {
        const [a, b] = [(await page.locator(".zuvi-ext-window-frame-host").boundingBox())!, (await page.locator(FRAME("alpha")).boundingBox())!];
        return Math.abs(a.x - b.x) + Math.abs(a.y - b.y) + Math.abs(a.width - b.width) + Math.abs(a.height - b.height);
      })
      .toBeLessThan(2);
    await page.evaluate((text) => (document.documentElement.className = text), classes);
    await expect.poll(async () => Math.abs((await page.locator(FRAME("alpha")).boundingBox())!.width - docked.width)).toBeLessThan(1);
    expect(await page.locator(FRAME("alpha")).getAttribute("sandbox")).toBe(
      "allow-scripts allow-same-origin allow-forms allow-popups allow-downloads allow-modals allow-pointer-lock",
    );
    await saveScreenshot(page, `app-stage-docked-${theme}`);

    // A standalone page (settings) covers the pane: the docked frame is hidden under it, not
    // drawn over it, and comes back, not reloaded, when the page closes.
    const centre = { x: docked.x + docked.width / 2, y: docked.y + docked.height / 2 };
    const hit = () => page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.tagName ?? null, centre);
    expect(await hit()).toBe("IFRAME");
    await page.evaluate(() => window.dispatchEvent(new CustomEvent("zuvi:open-settings")));
    await page.locator("[data-settings-route]").waitFor();
    await expect.poll(hit).not.toBe("IFRAME");
    await page.evaluate(() => window.dispatchEvent(new CustomEvent("zuvi:return-to-agent-content")));
    await page.locator("[data-settings-route]").waitFor({ state: "detached" });
    await expect.poll(hit).toBe("IFRAME");
    expect(await pageLoads("alpha")).toBe(1);

    // A → B → A: A is parked at its docked size and never loads again.
    await focus("beta");
    await page.locator('[data-app-window="beta"]').waitFor();
    await expect.poll(() => frameBox(page, "beta").then((box) => box.loaded)).toBe("true");
    const parked = await frameBox(page, "alpha");
    expect([parked.left, parked.loaded, parked.hidden]).toEqual(["-10000px", "true", "true"]);
    expect(Number.parseFloat(parked.width)).toBeCloseTo(docked.width, 1);
    expect(Number.parseFloat(parked.height)).toBeCloseTo(docked.height, 1);
    await focus("alpha");
    await expect.poll(() => frameBox(page, "alpha").then((box) => Math.abs(Number.parseFloat(box.left) - docked.x))).toBeLessThan(1);
    expect(await pageLoads("alpha")).toBe(1);
    await expect.poll(activeTabPosts).toEqual(["alpha", "beta", "alpha"]);

    // The phone preview replaces the desktop page; a preview message from the app's own frame
    // changes nothing, the preview's own navExit ends the preview.
    await bed.fakes.control("daemon", "push", { data: { type: "ext.ui.show-mobile", pluginId: "alpha" } });
    const preview = page.locator('[data-mobile-preview="alpha"]');
    await preview.waitFor();
    await page.locator(".zuvi-mobile-preview-loading").waitFor({ state: "detached" });
    await expect.poll(() => appFrame(page, "alpha", "ui-mobile")?.locator("h1").textContent()).toBe("alpha (mobile)");
    const fit = await preview.evaluate((section: HTMLElement) => {
      const room = section.querySelector(".zuvi-mobile-preview-fit")!;
      return { scale: Number(section.dataset.scale), w: room.clientWidth, h: room.clientHeight };
    });
    expect(fit.scale).toBeCloseTo(Math.min(1, fit.w / 390, fit.h / 844), 5);
    const phoneScreen = (await page.locator(".zuvi-mobile-preview-screen").boundingBox())!;
    const previewFrame = (await page.locator(FRAME("alpha#mobile")).boundingBox())!;
    expect(Math.abs(previewFrame.width - phoneScreen.width)).toBeLessThan(2);
    await saveScreenshot(page, `app-stage-phone-preview-${theme}`);

    await ask(appFrame(page, "alpha"), { type: "zuvi.mobile.post", envelope: { method: "navExit" } });
    await page.waitForTimeout(300);
    expect(await preview.count()).toBe(1);

    // A code change reloads the app's page and its preview.
    await bed.fakes.control("daemon", "push", { data: { type: "ext.code.changed", pluginId: "alpha" } });
    await expect.poll(() => pageLoads("alpha")).toBe(2);
    await expect.poll(() => pageLoads("alpha", "ui-mobile")).toBe(2);
    await expect.poll(() => frameBox(page, "alpha#mobile").then((box) => box.loaded)).toBe("true");
    await ask(appFrame(page, "alpha", "ui-mobile"), { type: "zuvi.mobile.post", envelope: { method: "navExit" } });
    await page.locator('[data-app-window="alpha"]').waitFor();

    // Uninstalled: both frames go.
    await bed.fakes.control("daemon", "storage", { apps: [app("beta", "foreground")] });
    await bed.fakes.control("daemon", "push", { data: { type: "ext.uninstalled", pluginId: "alpha" } });
    await expect.poll(() => page.locator(`${FRAME("alpha")}, ${FRAME("alpha#mobile")}`).count()).toBe(0);
    expect(await page.locator(FRAME("beta")).count()).toBe(1);
    await page.close();
  });

  it("opens an app's AI provider panel only for its own frame, and shows a choice once the daemon took it", async () => {
    const chat = {
      label: "对话",
      category: "text-text",
      providerGroups: [
        { id: "zuvi", name: "Zuvi 云", enabled: true, models: [{ id: "m1", name: "模型一", description: "快速回答" }, { id: "m2", name: "模型二" }] },
        { id: "off", name: "停用的组", enabled: false, models: [{ id: "x", name: "不应出现" }] },
        { id: "empty", name: "空的组", enabled: true, models: [] },
      ],
    };
    await bed.fakes.control("daemon", "storage", { apps: [app("alpha", "foreground"), app("beta", "foreground")] });
    await bed.fakes.control("daemon", "apps", {
      providers: { alpha: { chat, sketch: { label: "画图", category: "vision-x", providerGroups: [] } } },
      choices: { alpha: { chat: { providerId: "zuvi", modelId: "m1" } } },
    });
    const page = await openWorkspace({ groups: storedGroups(["alpha", "beta"], "beta") });
    await expect.poll(() => frameBox(page, "beta").then((box) => box.loaded)).toBe("true");
    await focus("alpha");
    await expect.poll(() => frameBox(page, "alpha").then((box) => box.loaded)).toBe("true");

    // Another app's frame, the host page itself, or the app naming another app: nothing opens.
    await ask(appFrame(page, "beta"), { type: "zuvi:openProviderSettings", pluginId: "alpha" });
    await ask(appFrame(page, "alpha"), { type: "zuvi:openProviderSettings", pluginId: "beta" });
    await page.evaluate(() => window.postMessage({ type: "zuvi:openProviderSettings", pluginId: "alpha" }, "*"));
    await page.waitForTimeout(500);
    expect(await page.getByTestId("provider-panel").count()).toBe(0);
    expect((await requests("GET", "/api/ext/providers/for-plugin/alpha")).length).toBe(0);

    await ask(appFrame(page, "alpha"), { type: "zuvi:openProviderSettings", pluginId: "alpha" });
    const panel = page.getByTestId("provider-panel");
    await panel.getByText("⚙️ AI 模型设置 — 应用alpha").waitFor();
    await panel.getByText("模型一").waitFor();
    expect(await panel.getByText("停用的组").count()).toBe(0);
    await panel.getByText("暂无可用模型").waitFor();
    await panel.getByText("文生文").waitFor();
    await panel.getByText("vision-x").waitFor();
    const radio = (model: string) => panel.locator(`input[type=radio][value="zuvi/${model}"]`);
    expect(await radio("m1").isChecked()).toBe(true);
    await saveScreenshot(page, "app-stage-provider-panel");

    await panel.getByText("模型二").click();
    await expect.poll(() => radio("m2").isChecked()).toBe(true);
    expect((await requests("POST", "/api/ext/state/alpha/providers")).map((r) => r.body)).toEqual([{ slot: "chat", providerId: "zuvi", modelId: "m2" }]);

    // A refused choice is not shown.
    await bed.fakes.control("daemon", "script", { method: "POST", path: "/api/ext/state/alpha/providers", times: 1, body: { ok: false } });
    await panel.getByText("模型一").click();
    await expect.poll(async () => (await requests("POST", "/api/ext/state/alpha/providers")).length).toBe(2);
    await page.waitForTimeout(200);
    expect([await radio("m1").isChecked(), await radio("m2").isChecked()]).toEqual([false, true]);

    // "充值" closes the panel and asks for the recharge page.
    await page.evaluate(() => window.addEventListener("zuvi:open-recharge", () => ((window as unknown as { recharged: boolean }).recharged = true)));
    await panel.getByRole("button", { name: "充值" }).first().click();
    await panel.waitFor({ state: "detached" });
    await expect.poll(() => page.evaluate(() => (window as unknown as { recharged?: boolean }).recharged === true)).toBe(true);
    await page.close();
  });
});
