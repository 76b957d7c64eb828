import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import type { LoggedRequest } from "../support/fakeServices";
import { announceServices, presetFakeShell, saveScreenshot, skipStartupSplash, useTestBed, WORKSPACE_FRAME } from "./support/browser";
import { KERNEL_RETRY_DELAY_MS } from "../../src/workspace/kernel/kernelGate";

// Set to write the README's workspace screenshots into docs/ (they are otherwise only checked).

const GATE_UNREACHABLE = "无法连接本机引擎，请确认桌面端已启动后重试。";
// 43 URL-safe base64 characters whose last one leaves the spare bits zero: 32 bytes.
const INVITE = "Zm9yLXRoZS13b3Jrc3BhY2UtaW52aXRlLXRlc3Qtb2s";
type Shell = { __ZUVI_FAKE_SHELL__: { emit(name: string, payload: unknown): number; answers: Record<string, unknown> } };

describe("workspace frame in Chromium", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true });

  beforeEach(async () => {
    await bed.fakes.control("engine", "reset", {});
    await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
  });

  /** A plain browser page (no shell) that knows the fake services. */
  async function plainPage(width = 1400, height = 860, theme = "dark"): Promise<Page> {
    const page = await bed.newPage();
    await page.setViewportSize({ width, height });
    await announceServices(page, bed.serviceUrls());
    await skipStartupSplash(page);
    await page.addInitScript((preference) => localStorage.setItem("zuvi.theme.preference", preference), theme);
    return page;
  }

  const outerPath = (page: Page) => page.evaluate(() => location.pathname + location.search);
  const panePath = (page: Page) => page.locator("[data-agent-content-route]").getAttribute("data-agent-content-route");
  const overlay = (page: Page) => page.locator("[data-agent-standalone-route]");
  const historyLength = (page: Page) => page.evaluate(() => history.length);
  const dispatch = (page: Page, name: string, detail?: unknown) =>
    page.evaluate(([n, d]) => window.dispatchEvent(new CustomEvent(n as string, { detail: d })), [name, detail] as const);

  describe("routers", () => {
    it("keeps the pane's conversation under a standalone page and replaces or pushes entries as the paths ask", async () => {
      const page = await plainPage();
      await page.goto(`${bed.server.url}/agent/session/x`);
      await page.locator(WORKSPACE_FRAME).waitFor();
      expect(await panePath(page)).toBe("/session/x");
      expect(await overlay(page).count()).toBe(0);

      // /session/x → /settings/display pushes an entry; the pane keeps session x under the overlay.
      const before = await historyLength(page);
      await dispatch(page, "zuvi:open-settings", { section: "display" });
      await page.waitForURL(/\/agent\/settings\/display$/);
      await page.locator("[data-agent-standalone-route][data-settings-route]").waitFor();
      expect(await historyLength(page)).toBe(before + 1);
      expect(await panePath(page)).toBe("/session/x");
      await page.locator('.tovu-settings-frame[data-settings-section="display"]').waitFor();

      // /settings/display → /profile replaces it.
      await dispatch(page, "zuvi:open-profile");
      await page.waitForURL(/\/agent\/profile$/);
      expect(await historyLength(page)).toBe(before + 1);
      expect(await page.locator("[data-settings-route]").count()).toBe(0);

      // Back lands on session x: no overlay, the pane shows it.
      await page.goBack();
      await page.waitForURL(/\/agent\/session\/x$/);
      await overlay(page).waitFor({ state: "detached" });
      expect(await panePath(page)).toBe("/session/x");

      // An address that is not standalone leads the pane.
      await dispatch(page, "zuvi:open-session", "y");
      await page.waitForURL(/\/agent\/session\/y$/);
      await expect.poll(() => panePath(page)).toBe("/session/y");

      // Apps paths drop what they cannot carry.
      await dispatch(page, "zuvi:open-apps", { tab: "bad", appId: "../x", section: "reviews" });
      await page.waitForURL(/\/agent\/apps\?section=reviews$/);
      await dispatch(page, "zuvi:return-to-agent-content");
      await page.waitForURL(/\/agent\/session\/y$/);
      await page.close();
    });

    it("starts the pane at home under a standalone address, and forwards messages to the friends pane", async () => {
      const page = await plainPage();
      await page.goto(`${bed.server.url}/agent/settings/display`);
      await overlay(page).waitFor();
      expect(await panePath(page)).toBe("/");
      const seen = await page.evaluate(() => {
        const details: unknown[] = [];
        window.addEventListener("zuvi:openBuiltinPane", (event) => details.push((event as CustomEvent).detail));
        for (const peerId of ["0123", "123", undefined]) {
          window.dispatchEvent(new CustomEvent("zuvi:open-messages", { detail: peerId === undefined ? undefined : { peerId } }));
        }
        return details;
      });
      expect(seen).toEqual([{ action: "friends" }, { action: "friends", peerId: "123" }, { action: "friends" }]);
      // The friends pane opens in the app pane, which is revealed: the standalone page gives way.
      await expect.poll(() => outerPath(page)).toBe("/agent");
      await page.close();
    });
  });

  describe("kernel gate", () => {
    const healthRequests = async () => (await bed.fakes.requests("engine")).filter((r: LoggedRequest) => r.path === "/agent/health");

    it("waits through a \"kilo\" answer and opens on \"zad\" without a click, one request per attempt", async () => {
      await bed.fakes.control("engine", "script", { method: "GET", path: "/agent/health", times: 2, body: { ok: true, kernel: "kilo" } });
      const page = await plainPage();
      await page.goto(`${bed.server.url}/agent`);
      await page.locator('[data-kernel-gate="probing"]').waitFor();
      await page.locator(WORKSPACE_FRAME).waitFor({ timeout: 15_000 });
      const requests = await healthRequests();
      expect(requests).toHaveLength(3);
      // One second between attempts (the answers come at once).
      expect(requests[1]!.at - requests[0]!.at).toBeGreaterThanOrEqual(900);
      expect(await page.evaluate(() => sessionStorage.getItem("zuvi:agent-kernel"))).toBe("zad");
      // A reload serves the remembered "zad" without asking.
      await page.reload();
      await page.locator(WORKSPACE_FRAME).waitFor();
      expect(await healthRequests()).toHaveLength(3);
      await page.close();
    });

    // The page's clock moves a step at a time: one retry delay, or a probe's time limit and the delay.
    // Quick refusals end after 120 attempts; probes that hang until their time limit end at the
    // series' overall deadline of about two minutes (20 attempts of 5 s plus 1 s).
    it.each([
      ["503 answers", { status: 503, body: { error: { code: "engine_starting", message: "starting" } } }, 1000, 120],
      ["hung probes", { hang: true }, 6000, 20],
    ] as const)("gives up after its attempts of %s and probes again at once on retry", async (_name, answer, stepMs, attempts) => {
      await bed.fakes.control("engine", "script", { method: "GET", path: "/agent/health", times: 121, ...answer });
      const page = await plainPage();
      let probes = 0;
      let settled = 0;
      const isProbe = (request: { url(): string }) => new URL(request.url()).pathname === "/agent/health";
      page.on("request", (request) => {
        if (isProbe(request)) probes += 1;
      });
      const onEnded = (request: { url(): string }) => {
        if (isProbe(request)) settled += 1;
      };
      page.on("requestfinished", onEnded);
      page.on("requestfailed", onEnded);
      // The gate schedules its next probe once it has read an answer: on a busy machine it can read
      // one after the next clock step, which would spend the series' time without a probe. Each
      // step waits for a quick refusal to come in (a hung probe ends only at its time limit, in the
      // next step) and until every ended probe has its retry timer (or the gate gave up).
      const hangs = "hang" in answer;
      const handled = () => page.evaluate(() => (window as unknown as { __retryTimers: number }).__retryTimers + (document.querySelector('[data-kernel-gate="unreachable"]') ? 1 : 0));
      const answersIn = async () => {
        for (let wait = 0; !hangs && wait < 500 && settled < probes; wait += 1) await page.waitForTimeout(10);
        for (let wait = 0; wait < 500 && (await handled()) < settled; wait += 1) await page.waitForTimeout(10);
      };
      await page.clock.install();
      await page.addInitScript((retryMs) => {
        const setTimer = window.setTimeout;
        (window as unknown as { __retryTimers: number }).__retryTimers = 0;
        window.setTimeout = ((run: TimerHandler, ms?: number, ...rest: unknown[]) => {
          if (ms === retryMs) (window as unknown as { __retryTimers: number }).__retryTimers += 1;
          return setTimer(run, ms, ...rest);
        }) as typeof window.setTimeout;
      }, KERNEL_RETRY_DELAY_MS);
      await page.goto(`${bed.server.url}/agent`);
      await page.locator('[data-kernel-gate="probing"]').waitFor();
      // From here the page's time moves only by the steps below: an installed clock also runs on
      // with real time, which a busy machine spends between the steps, and the series' deadline
      // then comes an attempt early. (The clock is the whole browser context's: it runs on again
      // for the tests after this one whatever happens here.)
      await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 100);
      try {
        for (let step = 0; step < 121 * 3 && (await page.locator('[data-kernel-gate="unreachable"]').count()) === 0; step += 1) {
          await page.clock.runFor(stepMs);
          await answersIn();
        }
        await page.getByText(GATE_UNREACHABLE).waitFor();
        expect(probes).toBe(attempts);
        await page.getByRole("button", { name: "重试" }).click();
        await expect.poll(() => probes).toBe(attempts + 1);
      } finally {
        await page.clock.resume();
      }
      await page.close();
    });
  });

  describe("deep links", () => {
    /** Inside the fake shell, whose pending slot keeps the last emitted link across reloads as the
     * real shell's does. */
    async function shellPage(): Promise<Page> {
      const page = await bed.newPage();
      await page.setViewportSize({ width: 1400, height: 860 });
      await skipStartupSplash(page);
      await page.addInitScript(() => {
        const slot = () => sessionStorage.getItem("fake-pending-link");
        (window as unknown as Record<string, unknown>).__ZUVI_FAKE_SHELL_LINK__ = (link: string) => {
          sessionStorage.setItem("fake-pending-link", link);
          return (window as unknown as Shell).__ZUVI_FAKE_SHELL__.emit("zuvi://desktop-deep-link", link);
        };
        (window as unknown as Record<string, unknown>).__ZUVI_FAKE_SHELL_TAKE_LINK__ = () => {
          const link = slot();
          sessionStorage.removeItem("fake-pending-link");
          return link;
        };
      });
      await presetFakeShell(page, {
        ...bed.serviceShellAnswers(),
        get_pending_auth_deep_link: null,
        "plugin:window|is_fullscreen": false,
        "plugin:window|is_maximized": false,
      });
      await page.addInitScript(() => {
        const w = window as unknown as Shell & { __ZUVI_FAKE_SHELL_TAKE_LINK__: () => string | null };
        w.__ZUVI_FAKE_SHELL__.answers.get_pending_deep_link = () => w.__ZUVI_FAKE_SHELL_TAKE_LINK__();
      });
      await page.goto(`${bed.server.url}/agent`);
      await page.locator(WORKSPACE_FRAME).waitFor();
      return page;
    }
    const sendLink = (page: Page, link: string) =>
      page.evaluate((l) => (window as unknown as { __ZUVI_FAKE_SHELL_LINK__: (l: string) => number }).__ZUVI_FAKE_SHELL_LINK__(l), link);
    const addRequests = async () =>
      (await bed.fakes.requests("daemon")).filter((r) => r.path === "/frends/command" && (r.body as { operation?: string })?.operation === "add");

    it("sends the invite's friend request only after the confirmation, and a reload does not replay it", async () => {
      await bed.fakes.control("daemon", "reset", {});
      await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
      await bed.fakes.control("daemon", "friends/seed", { invites: [{ id: "inv1", token: INVITE, link: `dadezad://invite/${INVITE}`, createdAt: 1, revoked: false }] });
      const page = await shellPage();
      const dialog = page.getByRole("dialog");

      // Links that are no invite do nothing: 42 characters, or a last character that cannot end 32 bytes.
      expect(await sendLink(page, `zuvi://invite/${INVITE.slice(0, 42)}`)).toBe(1);
      await sendLink(page, `zuvi://invite/${INVITE.slice(0, 42)}B`);
      // A card link behind them shows they were all handled.
      await sendLink(page, "zuvi://card/a%20b");
      // The messages page takes the card out of the address and reports that no such card exists.
      await page.getByText("卡片不存在或已失效").waitFor();
      await page.waitForURL(/\/agent\/messages$/);
      expect(await dialog.count()).toBe(0);

      await sendLink(page, `zuviapp://invite/${INVITE}`);
      await dialog.waitFor();
      expect(await addRequests()).toEqual([]);
      await dialog.getByRole("button", { name: "发送申请" }).click();
      await page.getByText("好友申请已发送").waitFor();
      const adds = await addRequests();
      expect(adds.map((r) => r.body)).toEqual([{ operation: "add", params: { invite: INVITE } }]);

      await page.reload();
      await page.locator(WORKSPACE_FRAME).waitFor();
      // The slot was emptied with the event: nothing to act on after the reload.
      await page.waitForFunction(() =>
        (window as unknown as { __ZUVI_FAKE_SHELL__: { calls: Array<{ cmd?: string }> } }).__ZUVI_FAKE_SHELL__.calls.some((c) => c.cmd === "get_pending_deep_link"),
      );
      expect(await dialog.count()).toBe(0);
      expect(await addRequests()).toHaveLength(1);
      await page.close();
    });

    it("says so when the user must sign in first, and takes a link parked before the page started", async () => {
      await bed.fakes.control("daemon", "script", { method: "POST", path: "/frends/command", match: { operation: "add" }, status: 401, body: { ok: false, error: { code: "not_logged_in" } } });
      const page = await shellPage();
      await page.evaluate((link) => sessionStorage.setItem("fake-pending-link", link), `tovu://invite/${INVITE}`);
      await page.reload();
      const dialog = page.getByRole("dialog");
      await dialog.waitFor();
      await dialog.getByRole("button", { name: "发送申请" }).click();
      await page.getByText("请先登录后再领取邀请").waitFor();
      await page.close();
    });
  });

  describe("split layout", () => {
    const layout = (page: Page) =>
      page.evaluate(() => {
        const root = document.querySelector(".zuvi-ext-main")!;
        // Widths in the layout's own CSS pixels (the workspace's font-size zoom sits above it).
        const left = { width: (document.querySelector(".zuvi-agent-split-left") as HTMLElement).offsetWidth };
        const right = { width: (document.querySelector(".zuvi-agent-split-right") as HTMLElement).offsetWidth };
        return {
          mode: root.getAttribute("data-layout-mode"),
          fullscreen: root.classList.contains("zuvi-ext-main--preview-fullscreen"),
          closed: root.classList.contains("zuvi-ext-main--right-pane-closed"),
          left: Math.round(left.width),
          right: Math.round(right.width),
          rootWidth: (root as HTMLElement).offsetWidth,
          zoom: root.getBoundingClientRect().width / (root as HTMLElement).offsetWidth,
          variable: (root as HTMLElement).style.getPropertyValue("--zuvi-chat-pane-width"),
          storedWidth: localStorage.getItem("zuvi_ext_chat_pane_width"),
          storedRatio: localStorage.getItem("zuvi_agent_split_ratio_v2"),
          open: localStorage.getItem("zuvi_ext_right_pane_open"),
        };
      });
    const paneButton = (page: Page) => page.locator(".zuvi-layout-window-actions button").last();

    it("fills a narrow window when opened and splits again once it is wide", async () => {
      const page = await plainPage(900, 700);
      await page.addInitScript(() => localStorage.setItem("zuvi_ext_right_pane_open", "false"));
      await page.goto(`${bed.server.url}/agent`);
      await page.locator(WORKSPACE_FRAME).waitFor();
      // The layout's own width is what counts (a floating sidebar takes none of it), in the CSS
      // pixels of the workspace's font-size zoom.
      const { zoom } = await layout(page);
      const windowFor = (layoutWidth: number) => Math.round(layoutWidth * zoom);
      await page.setViewportSize({ width: windowFor(900), height: 700 });
      await expect.poll(async () => Math.abs((await layout(page)).rootWidth - 900)).toBeLessThanOrEqual(1);
      expect(await layout(page)).toMatchObject({ mode: "single", closed: true, open: "false" });
      expect(await paneButton(page).getAttribute("title")).toBe("打开右侧分屏 · Ctrl+Shift+B");
      await paneButton(page).click();
      expect(await layout(page)).toMatchObject({ fullscreen: true, closed: false, left: 0, open: "true" });
      expect(await paneButton(page).getAttribute("title")).toBe("关闭右侧分屏 · Ctrl+Shift+B");
      await page.setViewportSize({ width: windowFor(1200), height: 860 });
      await expect.poll(async () => (await layout(page)).mode).toBe("split");
      expect(Math.abs((await layout(page)).rootWidth - 1200)).toBeLessThanOrEqual(1);
      const wide = await layout(page);
      expect(wide.fullscreen).toBe(false);
      expect(wide.left).toBeGreaterThan(300);
      expect(wide.right).toBeGreaterThan(300);
      await page.close();
    });

    it("settles the default ratio, moves by keys, and fills the window when the divider is let go at the left edge", async () => {
      // Wide enough for the split under the default font size's zoom.
      const page = await plainPage(1800, 860);
      await page.goto(`${bed.server.url}/agent`);
      await page.locator(WORKSPACE_FRAME).waitFor();
      const first = await layout(page);
      expect(first.mode).toBe("split");
      expect(first.storedRatio).toBe("0.6200");
      expect(first.variable).toBe(`${Math.round(0.62 * (first.rootWidth - 12))}px`);
      expect(first.storedWidth).toBeNull();

      const divider = page.getByRole("separator", { name: "调整会话区和应用预览区宽度" });
      const start = Number(await divider.getAttribute("aria-valuenow"));
      await divider.focus();
      await page.keyboard.press("Shift+ArrowLeft");
      expect(Number(await divider.getAttribute("aria-valuenow"))).toBe(start - 64);
      await page.keyboard.press("ArrowRight");
      expect(Number(await divider.getAttribute("aria-valuenow"))).toBe(start - 64 + 24);
      const kept = await layout(page);
      expect(kept.storedWidth).toBe(String(start - 40));

      // The divider follows the pointer, whatever the zoom of the font size.
      let box = (await divider.boundingBox())!;
      await page.mouse.move(box.x + box.width / 2, box.y + 200);
      await page.mouse.down();
      await page.mouse.move(900, box.y + 200, { steps: 4 });
      await page.mouse.up();
      box = (await divider.boundingBox())!;
      expect(Math.abs(box.x + box.width / 2 - 900)).toBeLessThan(3);
      const moved = (await layout(page)).storedWidth!;

      // Dragging to the window's left edge and letting go: the app fills the window, the width stays for later.
      box = (await divider.boundingBox())!;
      await page.mouse.move(box.x + 6, box.y + 200);
      await page.mouse.down();
      await page.mouse.move(300, box.y + 200, { steps: 4 });
      await page.mouse.move(10, box.y + 200, { steps: 4 });
      await page.mouse.up();
      const filled = await layout(page);
      expect(filled).toMatchObject({ fullscreen: true, storedWidth: moved, variable: `${moved}px` });
      expect(await page.evaluate(() => document.body.classList.contains("zuvi-preview-fullscreen"))).toBe(true);
      await page.close();
    });

    it("toggles panes with the hover shortcut and takes the shortcut message only from a known app frame", async () => {
      const page = await plainPage(1400, 860);
      await page.goto(`${bed.server.url}/agent`);
      await page.locator(WORKSPACE_FRAME).waitFor();
      const engineUrl = bed.serviceUrls().engineUrl!;
      const daemonUrl = bed.serviceUrls().daemonUrl;
      // Two frames in the app pane: one registered app frame and one unknown frame of another origin.
      await page.evaluate(
        ([known, unknown]) => {
          const root = document.createElement("div");
          root.id = "zuvi-plugin-iframe-keepalive-root";
          const app = document.createElement("iframe");
          app.src = known!;
          app.dataset.pluginId = "demo.app";
          const stranger = document.createElement("iframe");
          stranger.src = unknown!;
          root.append(app, stranger);
          document.querySelector(".zuvi-agent-split-right")!.append(root);
        },
        [`${engineUrl}/agent/health`, `${daemonUrl}/health`],
      );
      const frameAt = async (origin: string) => {
        await expect.poll(() => page.frames().some((f) => f.url().startsWith(origin))).toBe(true);
        const frame = page.frames().find((f) => f.url().startsWith(origin))!;
        await frame.waitForLoadState();
        return frame;
      };
      const known = await frameAt(engineUrl);
      const stranger = await frameAt(daemonUrl);

      // "ready" is answered with the chords of the workspace's shortcut table.
      const answer = await known.evaluate(
        () =>
          new Promise((resolve) => {
            window.addEventListener("message", (event) => resolve(event.data), { once: true });
            window.parent.postMessage({ type: "zuvi.pane.shortcut", kind: "ready" }, "*");
          }),
      );
      expect(answer).toMatchObject({ type: "zuvi.pane.shortcut", kind: "enabled", enabled: true });
      const chords = (answer as { chords: Array<{ id: string }> }).chords;
      expect(chords).toHaveLength(11);
      expect(chords).toContainEqual({ id: "layout.toggleRightPane", key: "b", meta: false, ctrl: true, shift: true, alt: false });

      // A toggle from the unknown frame or the page itself does nothing; from the app frame it fills.
      await stranger.evaluate(() => window.parent.postMessage({ type: "zuvi.pane.shortcut", kind: "toggle" }, "*"));
      await page.evaluate(() => window.postMessage({ type: "zuvi.pane.shortcut", kind: "toggle" }, "*"));
      await known.evaluate(() => window.parent.postMessage({ type: "zuvi.pane.shortcut", kind: "ping" }, "*"));
      expect((await layout(page)).fullscreen).toBe(false);
      await known.evaluate(() => window.parent.postMessage({ type: "zuvi.pane.shortcut", kind: "toggle" }, "*"));
      await expect.poll(async () => (await layout(page)).fullscreen).toBe(true);

      // Backquote over the app pane restores the split; over the agent pane it closes the app pane.
      const right = (await page.locator(".zuvi-agent-split-right").boundingBox())!;
      await page.mouse.move(right.x + right.width - 40, right.y + right.height - 40);
      await page.keyboard.press("Backquote");
      expect((await layout(page)).fullscreen).toBe(false);
      const left = (await page.locator(".zuvi-agent-split-left").boundingBox())!;
      await page.mouse.move(left.x + 40, left.y + left.height - 40);
      await page.keyboard.press("Backquote");
      expect((await layout(page)).closed).toBe(true);
      await page.keyboard.press("Backquote");
      expect((await layout(page)).closed).toBe(false);
      await page.close();
    });

    it.each(["dark", "light"])("draws the split and the filled app pane in the %s theme", async (theme) => {
      const page = await plainPage(1400, 860, theme);
      await page.goto(`${bed.server.url}/agent/session/demo`);
      await page.locator(WORKSPACE_FRAME).waitFor();
      expect(await page.getByRole("button", { name: "全部应用" }).isVisible()).toBe(true);
      await saveScreenshot(page, `workspace-split-${theme}`);
      await page.locator(".zuvi-layout-window-actions button").first().click();
      expect((await layout(page)).fullscreen).toBe(true);
      await saveScreenshot(page, `workspace-fullscreen-${theme}`);
      await page.close();
    });
  });
});
