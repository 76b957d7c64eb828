// Native views of a mini-app in the built app, inside the fake shell (its `desktop_native_view`
// stand-in keeps the views as the shell does): views sit over the app's frame in window
// coordinates, every view hides while the host shows a menu, a dialog or the settings page and
// returns on the next 120 ms pass, covered views take no focus, a second app cannot touch the
// first one's views, and a frame that reloads loses its views and the answers still on their way.
import type { Frame, Page } from "playwright-core";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { presetFakeShell, skipStartupSplash, useTestBed, WORKSPACE_FRAME } from "./support/browser";

interface ShellCall {
  kind: string;
  cmd?: string;
  args?: { client: string; appId: string; partition: string; operation: string; data: Record<string, unknown> };
  at?: number;
}
interface FakeView {
  id: string;
  client: string;
  appId: string;
  bounds: { x: number; y: number; width: number; height: number };
  visible: boolean;
}
interface ShownMenu {
  window: string;
  at: { x: number; y: number };
  items: Array<{ text?: string; checked?: boolean; items?: unknown[]; separator?: true }>;
}
interface FakeShell {
  calls: ShellCall[];
  nativeViews: {
    list(): FakeView[];
    hold(operation: string): void;
    release(operation: string): void;
    push(id: string, kind: string, data?: unknown): number;
    openFrom(parentId: string, url: string): string;
  };
  menus: { shown: ShownMenu[]; choose: string | null };
}
type Win = Window & { __ZUVI_FAKE_SHELL__: FakeShell; menuGone?: Promise<number> };
type Answer = { type: string; requestId: string; result?: unknown; error?: string };

const app = (id: string, name: string) => ({ manifest: { id, name, version: "1.0.0", ui: { entry: "index.html" } }, status: "foreground" });
const PANE = JSON.stringify({
  left: { tabs: [{ id: "zuvi-chat", kind: "chat", title: "Zuvi 对话" }], activeTabId: "zuvi-chat" },
  right: { tabs: ["a", "b"].map((id) => ({ id: `plugin:${id}`, kind: "plugin", title: id, pluginId: id })), activeTabId: "plugin:b" },
});
const FRAME_A = '#zuvi-plugin-iframe-keepalive-root iframe[data-plugin-id="a"]';
const VIEW_URL = "https://example.test/page";

const shell = (page: Page) => page.evaluate(() => (window as unknown as Win).__ZUVI_FAKE_SHELL__.nativeViews.list());
/** The `desktop_native_view` calls so far, each with the page time it was made at. */
const viewCalls = (page: Page) =>
  page.evaluate(() =>
    (window as unknown as Win).__ZUVI_FAKE_SHELL__.calls
      .filter((call) => call.kind === "invoke" && call.cmd === "desktop_native_view")
      .map((call) => ({ ...call.args!, at: call.at! })),
  );
const hold = (page: Page, operation: string, on: boolean) =>
  page.evaluate(
    ([op, held]) => {
      const views = (window as unknown as Win).__ZUVI_FAKE_SHELL__.nativeViews;
      if (held) views.hold(op);
      else views.release(op);
    },
    [operation, on] as const,
  );

describe("native views of a mini-app", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true, resetDaemonEachTest: true });
  const pages: Page[] = [];
  let requestNumber = 0;

  beforeEach(async () => {
    await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
    await bed.fakes.control("daemon", "storage", { apps: [app("a", "应用A"), app("b", "应用B")] });
  });
  afterEach(async () => {
    await Promise.all(pages.splice(0).map((page) => page.close().catch(() => {})));
  });

  async function openWorkspace(): Promise<Page> {
    const page = await bed.newPage();
    pages.push(page);
    page.setDefaultTimeout(10_000);
    await page.addInitScript((groups) => {
      if (window !== window.top) return;
      localStorage.setItem("zuvi_ext_right_pane_open", "true");
      localStorage.setItem("zuvi:agent-sidebar-docked", "true");
      localStorage.setItem("zuvi_agent_split_pane_groups", groups);
    }, PANE);
    await page.setViewportSize({ width: 1400, height: 860 });
    await presetFakeShell(page, {
      ...bed.serviceShellAnswers(),
      get_pending_auth_deep_link: null,
      get_pending_deep_link: null,
      "plugin:window|is_fullscreen": false,
      "plugin:window|is_maximized": false,
    });
    // Stamps every shell call with the page's clock, for the timing of layout passes.
    await page.addInitScript(() => {
      if (window !== window.top) return;
      const calls = (window as unknown as Win).__ZUVI_FAKE_SHELL__.calls;
      const push = calls.push.bind(calls);
      calls.push = (...added: ShellCall[]) => push(...added.map((call) => ({ ...call, at: performance.now() })));
    });
    await skipStartupSplash(page);
    await page.goto(bed.server.url + "/");
    await page.locator(WORKSPACE_FRAME).waitFor();
    await bed.fakes.requestsSeen("daemon", "GET", "/ext/events");
    // B is opened first and parked, A is on show: both frames run.
    await expect.poll(() => appFrame(page, "b")?.locator("h1").textContent()).toBe("b");
    await bed.fakes.control("daemon", "push", { data: { type: "ext.ui.focus", pluginId: "a" } });
    await expect.poll(() => appFrame(page, "a")?.locator("h1").textContent()).toBe("a");
    await page.locator(FRAME_A).waitFor({ state: "visible" });
    return page;
  }

  const appFrame = (page: Page, id: string): Frame | undefined =>
    page.frames().find((frame) => frame.url().includes(`//${id}.localhost`) && frame.url().includes("/ui/index.html"));
  const messagesTo = async (id: string) =>
    (await bed.fakes.requests("daemon")).filter((r) => r.path === `/ext/${id}/ui/__messages`).map((r) => (r.body as { data: Answer }).data);

  /** Posts a native-view request from the app and waits for its answer (or `waitMs` for none). */
  async function ask(page: Page, id: string, operation: string, data: Record<string, unknown> = {}): Promise<Answer> {
    const requestId = `r${++requestNumber}`;
    await appFrame(page, id)!.evaluate(
      (message) => (window as unknown as { zuviAsk(m: unknown): void }).zuviAsk(message),
      { type: "zuvi:native-view", requestId, operation, data },
    );
    let answer: Answer | undefined;
    await expect.poll(async () => (answer = (await messagesTo(id)).find((m) => m.requestId === requestId))).toBeTruthy();
    return answer!;
  }

  /** The app frame's content box in page coordinates. */
  const frameBox = (page: Page) =>
    page.locator(FRAME_A).evaluate((frame: HTMLIFrameElement) => {
      const box = frame.getBoundingClientRect();
      return { x: box.left + frame.clientLeft, y: box.top + frame.clientTop, width: frame.clientWidth, height: frame.clientHeight };
    });

  async function createShownView(page: Page, bounds = { x: 10, y: 20, width: 200, height: 100 }): Promise<string> {
    const created = await ask(page, "a", "create", { url: VIEW_URL, partition: "main", bounds });
    expect(created.result, JSON.stringify(created)).toMatchObject({ id: expect.stringMatching(/^surface-\d+$/) });
    const id = (created.result as { id: string }).id;
    expect(await ask(page, "a", "layout", { id, visible: true })).toMatchObject({ result: { visible: true } });
    return id;
  }

  it("places a view at the frame's position, hides every view under a host menu or the settings page, and shows them on the next pass", async () => {
    const page = await openWorkspace();
    const frame = await frameBox(page);
    // One pixel of slack past the frame's edge, not two (the frame ends at the window's right
    // edge, so the bottom one is tried).
    const tall = (extra: number) => ask(page, "a", "create", { url: VIEW_URL, partition: "main", bounds: { x: 0, y: 0, width: 50, height: frame.height + extra } });
    expect((await tall(2)).error).toBe("invalid_viewport");
    const slack = ((await tall(1)).result as { id: string }).id;
    expect(await ask(page, "a", "close", { id: slack })).toMatchObject({ result: { closed: true } });

    const first = await createShownView(page);
    const second = await createShownView(page, { x: 300, y: 200, width: 120, height: 40 });
    expect(first).toMatch(/^surface-\d+$/);
    const create = (await viewCalls(page)).filter((call) => call.operation === "create").at(-2)!;
    expect(create).toMatchObject({ appId: "a", data: { url: VIEW_URL, ephemeral: false, bounds: { x: frame.x + 10, y: frame.y + 20, width: 200, height: 100 } } });
    expect(create.partition).toMatch(/^[0-9a-f]{32}$/);
    expect(await shell(page)).toMatchObject([
      { id: first, appId: "a", visible: true, bounds: { x: frame.x + 10, y: frame.y + 20, width: 200, height: 100 } },
      { id: second, visible: true, bounds: { x: frame.x + 300, y: frame.y + 200, width: 120, height: 40 } },
    ]);

    // The app tab's menu (a host menu over the pane) hides both; once it is gone they return
    // on the next pass, one 120 ms tick at most.
    await page.locator('[data-pane-tab-id="plugin:a"]').click({ button: "right" });
    const menu = page.locator('[data-app-menu="tab"]');
    await menu.waitFor();
    await expect.poll(async () => (await shell(page)).map((view) => view.visible)).toEqual([false, false]);
    const hidden = (await viewCalls(page)).filter((call) => call.operation === "layout").slice(-2);
    expect(hidden.map((call) => call.data)).toEqual([
      { id: first, visible: false },
      { id: second, visible: false },
    ]);
    await page.evaluate(() => {
      const gone = new Promise<number>((resolve) => {
        const watch = new MutationObserver(() => {
          if (document.querySelector('[data-app-menu="tab"]')) return;
          watch.disconnect();
          resolve(performance.now());
        });
        watch.observe(document.body, { childList: true, subtree: true });
      });
      (window as unknown as Win).menuGone = gone;
    });
    await page.keyboard.press("Escape");
    const closedAt = (await page.evaluate(() => (window as unknown as Win).menuGone))!;
    await expect.poll(async () => (await shell(page)).map((view) => view.visible)).toEqual([true, true]);
    const shownAgain = (await viewCalls(page)).filter((call) => call.operation === "layout" && call.data.visible === true && call.at > closedAt);
    expect(shownAgain.length).toBe(2);
    expect(shownAgain[1]!.at - closedAt).toBeLessThanOrEqual(250);

    // The settings page over the workspace hides them too; back in the workspace they return.
    await page.evaluate(() => {
      history.pushState(null, "", "/agent/settings/display");
      dispatchEvent(new PopStateEvent("popstate"));
    });
    await page.locator("[data-theme-base]").waitFor();
    await expect.poll(async () => (await shell(page)).map((view) => view.visible)).toEqual([false, false]);
    await page.evaluate(() => history.back());
    await page.locator(WORKSPACE_FRAME).waitFor();
    await expect.poll(async () => (await shell(page)).map((view) => view.visible)).toEqual([true, true]);
  });

  it("passes the shell's refusals on, answers focus on a covered view without the shell, and keeps app B away from A's views", async () => {
    const page = await openWorkspace();
    const id = await createShownView(page);
    expect(await ask(page, "a", "focus", { id })).toMatchObject({ result: { id, url: VIEW_URL, canGoBack: false, canGoForward: false } });
    // The shell's URL refusals reach the app unchanged.
    for (const url of ["ftp://example.test/", "https://user:secret@example.test/"]) {
      expect(await ask(page, "a", "navigate", { id, url })).toMatchObject({ error: "unsupported_url" });
    }

    // Something of the host's own page lies over the view's rectangle.
    const frame = await frameBox(page);
    await page.evaluate((box) => {
      const cover = document.createElement("div");
      cover.id = "cover";
      // Over the centre of the view's rectangle (10, 20, 200 × 100) only.
      Object.assign(cover.style, { position: "fixed", left: `${box.x + 100}px`, top: `${box.y + 60}px`, width: "20px", height: "20px", zIndex: "9999", background: "red" });
      document.body.append(cover);
    }, frame);
    const before = (await viewCalls(page)).length;
    expect(await ask(page, "a", "focus", { id })).toMatchObject({ result: { focused: false } });
    await expect.poll(async () => (await shell(page))[0]!.visible).toBe(false);

    for (const operation of ["focus", "navigate", "close", "layout", "status"]) {
      expect(await ask(page, "b", operation, { id, url: VIEW_URL, visible: true })).toMatchObject({ error: "view_not_owned" });
    }
    const since = (await viewCalls(page)).slice(before);
    expect(since.filter((call) => call.operation !== "layout")).toEqual([]);
    expect(since.every((call) => call.appId === "a")).toBe(true);
    expect(await shell(page)).toMatchObject([{ id, appId: "a" }]);
  });

  it("drops an answer that arrives after the frame reloaded and disposes the old client once", async () => {
    const page = await openWorkspace();
    const id = await createShownView(page);
    const client = (await viewCalls(page))[0]!.client;

    await hold(page, "status", true);
    const requestId = `r${++requestNumber}`;
    await appFrame(page, "a")!.evaluate((message) => (window as unknown as { zuviAsk(m: unknown): void }).zuviAsk(message), {
      type: "zuvi:native-view",
      requestId,
      operation: "status",
      data: { id },
    });
    await expect.poll(async () => (await viewCalls(page)).some((call) => call.operation === "status")).toBe(true);
    const resets = async () => (await messagesTo("a")).filter((m) => m.type === "zuvi:native-view:reset").length;
    const resetsBefore = await resets();
    await appFrame(page, "a")!.evaluate(() => location.reload());
    await expect.poll(resets).toBe(resetsBefore + 1);
    await hold(page, "status", false);

    // The old page's question is answered with the session change only, never with the view.
    await expect.poll(async () => (await messagesTo("a")).filter((m) => m.requestId === requestId)).toEqual([
      { type: "zuvi:native-view:result", requestId, error: "native_view_session_changed" },
    ]);
    const disposals = (await viewCalls(page)).filter((call) => call.operation === "dispose-client");
    expect(disposals.map((call) => call.client)).toEqual([client]);
    expect(await shell(page)).toEqual([]);
    await expect.poll(() => appFrame(page, "a")?.locator("h1").textContent()).toBe("a");
    expect(await ask(page, "a", "status", { id })).toMatchObject({ error: "view_not_owned" });
    // The new page's views live under a new client.
    await createShownView(page);
    const clients = new Set((await viewCalls(page)).map((call) => call.client));
    expect(clients.size).toBe(2);
  });

  it("opens the app's menu at its point in the window and relays the shell's view events", async () => {
    const page = await openWorkspace();
    const frame = await frameBox(page);
    const id = await createShownView(page);
    const items = [
      { text: "A&B", key: "ab" },
      { separator: true },
      { text: "视图", items: [{ text: "自动换行", key: "wrap", checked: true }, { text: "不可用", key: "off", enabled: false }] },
    ];
    const menuCommands = async () =>
      (await page.evaluate(() => (window as unknown as Win).__ZUVI_FAKE_SHELL__.calls))
        .filter((call) => call.kind === "invoke" && /^plugin:(menu|resources)\|/.test(call.cmd!))
        .map((call) => call.cmd);

    await page.evaluate(() => ((window as unknown as Win).__ZUVI_FAKE_SHELL__.menus.choose = "视图/自动换行"));
    expect(await ask(page, "a", "menu", { x: 30, y: 40, items })).toMatchObject({ result: { key: "wrap" } });
    const [shown] = await page.evaluate(() => (window as unknown as Win).__ZUVI_FAKE_SHELL__.menus.shown);
    expect(shown).toMatchObject({ window: "main", at: { x: frame.x + 30, y: frame.y + 40 } });
    expect(shown!.items).toMatchObject([{ text: "A&B" }, { separator: true }, { text: "视图", items: [{ text: "自动换行", checked: true }, { text: "不可用" }] }]);
    // Nothing chosen (Escape): null; the menu resource is closed either way.
    expect(await ask(page, "a", "menu", { x: 0, y: 0, items })).toMatchObject({ result: { key: null } });
    expect(await menuCommands()).toEqual(["plugin:menu|new", "plugin:menu|popup", "plugin:resources|close", "plugin:menu|new", "plugin:menu|popup", "plugin:resources|close"]);
    expect(await ask(page, "a", "menu", { x: frame.width + 1, y: 0, items })).toMatchObject({ error: "invalid_menu_position" });

    // A page in the view opens a window: the shell's new view is the app's, at its opener's place.
    const popup = await page.evaluate((parent) => (window as unknown as Win).__ZUVI_FAKE_SHELL__.nativeViews.openFrom(parent, "https://example.test/popup"), id);
    await expect.poll(async () => (await messagesTo("a")).find((m) => m.type === "zuvi:native-view:event")).toEqual({
      type: "zuvi:native-view:event",
      id: popup,
      kind: "created",
      data: { parent: id, url: "https://example.test/popup" },
    });
    expect(await ask(page, "a", "status", { id: popup })).toMatchObject({ result: { id: popup } });
    // Its page closes itself: the host closes the view and tells the app.
    await page.evaluate((view) => (window as unknown as Win).__ZUVI_FAKE_SHELL__.nativeViews.push(view, "closed"), popup);
    await expect.poll(async () => (await shell(page)).map((view) => view.id)).toEqual([id]);
    // (The app page logs what it hears by separate requests, which may arrive in any order.)
    await expect
      .poll(async () => (await messagesTo("a")).filter((m) => m.type === "zuvi:native-view:event").map((m) => (m as unknown as { kind: string }).kind).sort())
      .toEqual(["closed", "created"]);
    expect(await ask(page, "a", "layout", { id: popup, visible: true })).toMatchObject({ error: "view_not_owned" });
  });

  it("refuses everything but the capabilities while no user is signed in to own the views", async () => {
    // The daemon's access token names nobody: there is no owner for a view's storage.
    await bed.fakes.control("daemon", "login", { accessToken: "opaque-access-token" });
    const page = await openWorkspace();
    expect(await ask(page, "a", "capabilities")).toMatchObject({
      result: { native: true, engine: expect.stringMatching(/^WebKitGTK \d+\.\d+\.\d+$/), storageKey: null },
    });
    for (const [operation, data] of [
      ["create", { url: VIEW_URL, partition: "main", bounds: { x: 0, y: 0, width: 10, height: 10 } }],
      ["clipboard-write", { text: "x" }],
      ["menu", { x: 1, y: 1, items: [{ text: "A", key: "a" }] }],
      ["layout", { id: "surface-1", visible: true }],
      ["focus", { id: "surface-1" }],
    ] as const) {
      expect(await ask(page, "a", operation, data)).toMatchObject({ error: "请先登录 Zuvi" });
    }
    expect((await viewCalls(page)).map((call) => call.operation)).toEqual(["capabilities"]);
  });
});
