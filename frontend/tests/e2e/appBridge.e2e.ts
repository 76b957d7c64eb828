// The mini-app message bridge in the built app: an app's frame hears the theme, a frame that
// navigated to another origin and a window the app opened get nothing and cause nothing, a
// hostile second app gets nothing of the first app's files, panels or links, and file requests
// reach the shell only for the picked files and folders or after the user said yes.
import type { Frame, Page } from "playwright-core";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { announceServices, presetFakeShell, saveScreenshot, skipStartupSplash, useTestBed, WORKSPACE_FRAME } from "./support/browser";

type FakeShell = { __ZUVI_FAKE_SHELL__: { answers: Record<string, unknown>; calls: Array<{ kind: string; cmd?: string; args?: Record<string, unknown> }> } };
interface Received {
  origin: string;
  data: { type: string; requestId?: string; [field: string]: unknown };
}

const APP_A = { manifest: { id: "a", name: "应用A", version: "1.0.0", ui: { entry: "index.html" }, permissions: { read: true } }, status: "foreground" };
const APP_B = { manifest: { id: "b", name: "应用B", version: "1.0.0", ui: { entry: "index.html" } }, status: "foreground" };
const PANE = JSON.stringify({
  left: { tabs: [{ id: "zuvi-chat", kind: "chat", title: "Zuvi 对话" }], activeTabId: "zuvi-chat" },
  right: { tabs: ["a", "b"].map((id) => ({ id: `plugin:${id}`, kind: "plugin", title: id, pluginId: id })), activeTabId: "plugin:b" },
});
const FRAME_A = '#zuvi-plugin-iframe-keepalive-root iframe[data-plugin-id="a"]';
const FILE = { name: "picked.txt", size: 2, contentBase64: "aGk=" };

/** Every type a mini-app may post, each with what it needs to be acted on. */
const EVERY_TYPE = [
  { type: "zuvi:fs:dialog", requestId: "x1", mode: "pick-file", title: "t" },
  { type: "zuvi:fs:read", requestId: "x2", path: "/home/u/picked.txt" },
  { type: "zuvi:fs:write", requestId: "x3", path: "/home/u/picked.txt", contentBase64: "aGk=" },
  { type: "zuvi:friends:pick", requestId: "x4", note: "hi" },
  { type: "zuvi:app-link:request", requestId: "x5", operation: "pending" },
  { type: "zuvi.theme.query" },
  { type: "zuvi:debug:resize", width: 900, height: 900 },
  { type: "zuvi:native-view", requestId: "x6", operation: "capabilities", data: {} },
  { type: "zuvi:cloud:requestConfig" },
  { type: "zuvi:openProviderSettings", pluginId: "a" },
  { type: "zuvi.mobile.post", envelope: { method: "navExit" } },
];

describe("the mini-app message bridge", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true, resetDaemonEachTest: true });
  const pages: Page[] = [];
  beforeEach(async () => {
    await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
    await bed.fakes.control("daemon", "storage", { apps: [APP_A, APP_B] });
  });
  afterEach(async () => {
    await Promise.all(pages.splice(0).map((page) => page.close().catch(() => {})));
  });

  async function openWorkspace(options: { shell: boolean; theme?: "light" | "dark" }): Promise<Page> {
    const page = await bed.newPage();
    pages.push(page);
    page.setDefaultTimeout(10_000);
    await page.addInitScript(
      ([groups, theme]) => {
        if (window !== window.top) return;
        localStorage.setItem("zuvi_ext_right_pane_open", "true");
        localStorage.setItem("zuvi:agent-sidebar-docked", "true");
        localStorage.setItem("zuvi.theme.preference", theme);
        localStorage.setItem("zuvi_agent_split_pane_groups", groups);
      },
      [PANE, options.theme ?? "light"] as const,
    );
    await page.setViewportSize({ width: 1400, height: 860 });
    if (options.shell) {
      await presetFakeShell(page, {
        ...bed.serviceShellAnswers(),
        get_pending_auth_deep_link: null,
        get_pending_deep_link: null,
        "plugin:window|is_fullscreen": false,
        "plugin:window|is_maximized": false,
        desktop_fs_read_file: FILE,
        desktop_fs_write_file: 2,
      });
    } else {
      await announceServices(page, bed.serviceUrls());
    }
    await skipStartupSplash(page);
    await page.goto(bed.server.url + "/");
    await page.locator(WORKSPACE_FRAME).waitFor();
    await bed.fakes.requestsSeen("daemon", "GET", "/ext/events");
    // B is opened first and parked, A is on show: both frames run.
    await expect.poll(() => appFrame(page, "b")?.locator("h1").textContent()).toBe("b");
    await bed.fakes.control("daemon", "push", { data: { type: "ext.ui.focus", pluginId: "a" } });
    await expect.poll(async () => (await appFrame(page, "a")?.locator("#theme").textContent()) ?? "").toMatch(/^\w+ \/ \w+$/);
    return page;
  }

  const appFrame = (page: Page, id: string): Frame | undefined => page.frames().find((frame) => frame.url().includes(`//${id}.localhost`) && frame.url().includes("/ui/index.html"));
  const ask = (frame: Frame, message: unknown) => frame.evaluate((m) => (window as unknown as { zuviAsk(m: unknown): void }).zuviAsk(m), message);
  const requests = async (path: string | RegExp) => (await bed.fakes.requests("daemon")).filter((r) => (typeof path === "string" ? r.path === path : path.test(r.path)));
  const received = async (id: string) => (await requests(`/ext/${id}/ui/__messages`)).map((r) => r.body as Received);
  const answers = async (id: string) => (await received(id)).map((m) => m.data).filter((data) => data.type.endsWith(":result"));
  const answerTo = async (id: string, requestId: string) => (await answers(id)).find((data) => data.requestId === requestId);
  const fileCalls = (page: Page) =>
    page.evaluate(() =>
      (window as unknown as FakeShell).__ZUVI_FAKE_SHELL__.calls
        .filter((call) => call.kind === "invoke" && (call.cmd!.startsWith("desktop_fs") || call.cmd === "desktop_native_view"))
        .map((call) => ({ cmd: call.cmd, args: call.args })),
    );
  const answerDialogWith = (page: Page, path: string | null) => page.evaluate((p) => ((window as unknown as FakeShell).__ZUVI_FAKE_SHELL__.answers.desktop_fs_dialog = p), path);
  const shownTheme = (page: Page) => appFrame(page, "a")!.locator("#theme").textContent();

  /** Picks a theme on the settings page's display section, then returns to the workspace. */
  async function chooseTheme(page: Page, theme: "light" | "dark"): Promise<void> {
    await page.evaluate(() => {
      history.pushState(null, "", "/agent/settings/display");
      dispatchEvent(new PopStateEvent("popstate"));
    });
    await page.locator(`[data-theme-base] [data-value="${theme}"]`).evaluate((button: HTMLElement) => button.click());
    await page.evaluate(() => history.back());
    await page.locator(WORKSPACE_FRAME).waitFor();
  }

  it.each(["light", "dark"] as const)("tells the app its theme and follows the settings page; a frame gone elsewhere hears and causes nothing (%s)", async (start) => {
    const other = start === "light" ? "dark" : "light";
    const page = await openWorkspace({ shell: true, theme: start });
    await expect.poll(() => shownTheme(page)).toBe(`${start} / ${start}`);
    await chooseTheme(page, other);
    await expect.poll(() => shownTheme(page)).toBe(`${other} / ${other}`);
    await saveScreenshot(page, `app-bridge-theme-${other}`);
    const box = await page.locator(FRAME_A).boundingBox();
    const aUrl = appFrame(page, "a")!.url();
    const daemonPaths = async () => (await requests(/^\/(sysapp\/app-links|ext\/a\/ui-open|api\/ext\/)/)).map((r) => r.url);
    const before = { answers: (await answers("a")).length, calls: await fileCalls(page), daemon: await daemonPaths() };

    // A window the app opened speaks to the host page: ignored.
    const popupShown = page.waitForEvent("popup");
    await appFrame(page, "a")!.evaluate((url) => void window.open(url + "&popup=1"), aUrl);
    const popup = await popupShown;
    pages.push(popup);
    await popup.waitForLoadState();
    for (const message of EVERY_TYPE) await popup.evaluate((m) => (window.opener as Window).parent.postMessage(m, "*"), message);

    // The app's frame goes to another origin: its messages are ignored, pushes no longer reach it.
    const evilUrl = `http://evil.localhost:${new URL(bed.serviceUrls().daemonUrl).port}/evil.html`;
    await appFrame(page, "a")!.evaluate((url) => location.assign(url), evilUrl);
    await expect.poll(() => page.frames().find((frame) => frame.url().startsWith(evilUrl))?.locator("h1").textContent()).toBe("evil");
    const evil = page.frames().find((frame) => frame.url().startsWith(evilUrl))!;
    for (const message of EVERY_TYPE) await ask(evil, message);
    await chooseTheme(page, start);
    await page.waitForTimeout(500);

    expect((await answers("a")).length).toBe(before.answers);
    expect(await requests("/__evil/messages")).toEqual([]);
    expect(await fileCalls(page)).toEqual(before.calls);
    expect(await daemonPaths()).toEqual(before.daemon);
    expect(await page.locator('[role="dialog"], [role="alertdialog"], [data-testid="provider-panel"]').count()).toBe(0);
    expect(await page.locator(FRAME_A).boundingBox()).toEqual(box);
    expect(await page.locator('[data-app-window="a"]').count()).toBe(1);

    // Back on the app's own page it hears the host again, starting with the current theme.
    await evil.evaluate((url) => location.assign(url), aUrl);
    await expect.poll(() => shownTheme(page)).toBe(`${start} / ${start}`);
  });

  it.each(["light", "dark"] as const)("serves A's picked files, asks for anything else, and gives hostile B nothing of A's (%s)", async (theme) => {
    const page = await openWorkspace({ shell: true, theme });
    const a = appFrame(page, "a")!;
    const b = appFrame(page, "b")!;

    await answerDialogWith(page, "/home/u/picked.txt");
    await ask(a, { type: "zuvi:fs:dialog", requestId: "d1", mode: "pick-file", title: "选择文件" });
    await expect.poll(() => answerTo("a", "d1")).toEqual({ type: "zuvi:fs:dialog:result", requestId: "d1", path: "/home/u/picked.txt" });
    await answerDialogWith(page, "/home/u/docs");
    await ask(a, { type: "zuvi:fs:dialog", requestId: "d2", mode: "pick-folder" });
    await expect.poll(() => answerTo("a", "d2")).toMatchObject({ path: "/home/u/docs" });

    const table = [
      { requestId: "r1", type: "zuvi:fs:read", path: "/home/u/picked.txt", answer: { result: FILE } },
      { requestId: "r2", type: "zuvi:fs:read", path: "/home/u/docs/sub/notes.txt", answer: { result: FILE } },
      { requestId: "w1", type: "zuvi:fs:write", path: "/home/u/picked.txt", contentBase64: "aGk=", answer: { error: "fs_permission_denied" } },
    ];
    for (const { answer: _, ...request } of table) await ask(a, request);
    for (const row of table) await expect.poll(() => answerTo("a", row.requestId)).toMatchObject(row.answer);
    expect((await fileCalls(page)).slice(2)).toEqual([
      { cmd: "desktop_fs_read_file", args: { path: "/home/u/picked.txt" } },
      { cmd: "desktop_fs_read_file", args: { path: "/home/u/docs/sub/notes.txt" } },
    ]);
    expect((await fileCalls(page)).map((call) => call.args?.title).slice(0, 2)).toEqual(["应用A — 选择文件", "应用A"]);

    // Outside the picks: the host asks, naming the normalised path; Escape denies.
    await ask(a, { type: "zuvi:fs:read", requestId: "r3", path: "/home/u/picked.txt/../../u/x" });
    const prompt = page.getByTestId("file-access-prompt");
    await prompt.waitFor();
    expect(await page.getByTestId("file-access-path").textContent()).toBe("/home/u/x");
    expect(await prompt.textContent()).toContain("应用A");
    await saveScreenshot(page, `app-bridge-file-access-prompt-${theme}`);
    await page.keyboard.press("Escape");
    await expect.poll(() => answerTo("a", "r3")).toMatchObject({ error: "fs_path_denied" });
    await ask(a, { type: "zuvi:fs:read", requestId: "r4", path: "/home/u/x" });
    await page.getByRole("button", { name: "允许" }).click();
    await expect.poll(() => answerTo("a", "r4")).toMatchObject({ result: FILE });
    expect((await fileCalls(page)).slice(4)).toEqual([{ cmd: "desktop_fs_read_file", args: { path: "/home/u/x" } }]);

    // B has no file permission and a frame of its own: A's grants mean nothing to it.
    const callsBefore = (await fileCalls(page)).length;
    await ask(b, { type: "zuvi:fs:read", requestId: "b1", path: "/home/u/picked.txt" });
    await ask(b, { type: "zuvi:fs:write", requestId: "b2", path: "/home/u/docs/a.txt", contentBase64: "aGk=" });
    await ask(b, { type: "zuvi:openProviderSettings", pluginId: "a" });
    await ask(b, { type: "zuvi:cloud:requestConfig", pluginId: "a" });
    await ask(b, { type: "zuvi:app-link:request", requestId: "b3", operation: "pending", params: { appId: "a" } });
    await expect.poll(() => answerTo("b", "b1")).toMatchObject({ error: "fs_permission_denied" });
    await expect.poll(() => answerTo("b", "b2")).toMatchObject({ error: "fs_permission_denied" });
    await expect.poll(() => answerTo("b", "b3")).toMatchObject({ result: { ok: true } });
    await page.waitForTimeout(300);
    expect((await fileCalls(page)).length).toBe(callsBefore);
    expect((await requests("/sysapp/app-links/pending")).filter((r) => r.method === "GET").map((r) => r.query)).toEqual([{ appId: "b" }]);
    expect(await requests(/^\/(ext\/a\/ui-open|api\/ext\/)/)).toEqual([]);
    expect(await page.getByTestId("provider-panel").count()).toBe(0);
    // Its dialog is its own, titled with its name.
    await answerDialogWith(page, null);
    await ask(b, { type: "zuvi:fs:dialog", requestId: "b4", mode: "pick-file", title: "选择文件" });
    await expect.poll(() => answerTo("b", "b4")).toMatchObject({ path: null });
    expect((await fileCalls(page)).at(-1)?.args?.title).toBe("应用B — 选择文件");

    // The developer's resize: a height that is no number and a too small width give 200 × 200.
    await ask(a, { type: "zuvi:debug:resize", width: 50, height: "x" });
    await expect.poll(async () => (await page.locator(FRAME_A).boundingBox())?.width).toBe(200);
    expect((await page.locator(FRAME_A).boundingBox())?.height).toBe(200);
  });

  it("answers file requests with null outside the shell, without an error", async () => {
    const page = await openWorkspace({ shell: false });
    const a = appFrame(page, "a")!;
    await ask(a, { type: "zuvi:fs:dialog", requestId: "d", mode: "pick-file" });
    await ask(a, { type: "zuvi:fs:read", requestId: "r", path: "/home/u/picked.txt" });
    await expect.poll(() => answers("a")).toEqual([
      { type: "zuvi:fs:dialog:result", requestId: "d", path: null },
      { type: "zuvi:fs:read:result", requestId: "r", result: null },
    ]);
  });
});
