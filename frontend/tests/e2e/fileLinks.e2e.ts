// Opening files from conversation links in a real browser: the file link menu's items where the
// files are, its shell actions, the question before a runnable file opens, links that must not
// open, and the folder-permission dialog; screenshots in both themes.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { presetFakeShell, saveScreenshot, useTestBed } from "./support/browser";

const FILE = "/work/登录页/src/app/main.ts";
const ALL_ITEMS = ["打开", "用默认程序打开", "打开所在文件夹", "另存为…", "复制文件", "复制路径"];

const bed = useTestBed({ serve: "harness", services: ["engine", "daemon"], resetDaemonEachTest: true });

interface FakeShellCall {
  kind: string;
  cmd?: string;
  args?: Record<string, unknown> | null;
}

async function openView(view: string, options: { info?: Record<string, unknown>; props?: Record<string, unknown>; theme?: "dark" | "light" } = {}): Promise<Page> {
  const page = await bed.newPage();
  await page.setViewportSize({ width: 720, height: 420 });
  await presetFakeShell(page, {
    ...bed.serviceShellAnswers(options.info),
    desktop_open_url: null,
    desktop_fs_dialog: null, // the save dialog is cancelled
    desktop_fs_copy_file: 12,
    desktop_clipboard_write_files: null,
    desktop_copy_text: null,
  });
  await bed.openHarness(page);
  await page.evaluate(
    async ({ view, props, theme }) => {
      const { bridge, conversation } = window.__harness;
      await bridge.initializeDesktopRuntime();
      conversation.applyTheme(theme);
      conversation.mount(view, props);
    },
    { view, props: options.props ?? {}, theme: options.theme ?? "dark" },
  );
  return page;
}

const shellCalls = (page: Page) =>
  page.evaluate(() => (window as unknown as { __ZUVI_FAKE_SHELL__: { calls: FakeShellCall[] } }).__ZUVI_FAKE_SHELL__.calls)
    .then((calls) => calls.filter((call) => call.kind === "invoke" && !["desktop_runtime_info", "desktop_daemon_local_token"].includes(call.cmd!)));
const sysappRequests = async () =>
  (await bed.fakes.requests("daemon")).filter((r) => r.method !== "OPTIONS" && r.path.startsWith("/sysapp/")).map((r) => [r.path, r.body]);

async function openMenu(page: Page): Promise<string[]> {
  await page.getByTestId("file-link").click({ button: "right" });
  const menu = page.getByRole("menu", { name: "文件操作" });
  await menu.waitFor();
  return menu.getByRole("menuitem").allTextContents();
}

describe("file link menu", () => {
  it.each(["dark", "light"] as const)("offers all six items with a local engine and daemon in the shell (%s theme)", async (theme) => {
    const page = await openView("fileLinkMenu", { theme });
    expect(await openMenu(page)).toEqual(ALL_ITEMS);
    await saveScreenshot(page, `file-link-menu-${theme}`);
    await page.close();
  });

  it("offers only open and copy path when the runtime info names an engine on another host", async () => {
    const page = await openView("fileLinkMenu", { info: { engineUrl: "http://192.168.7.20:5231" } });
    expect(await openMenu(page)).toEqual(["打开", "复制路径"]);
    await page.close();
  });

  it("opens through the daemon at the link's line; a cancelled save copies nothing; copy file puts it on the clipboard", async () => {
    const page = await openView("fileLinkMenu");
    await openMenu(page);
    await page.getByRole("menuitem", { name: "打开", exact: true }).click();
    await expect.poll(sysappRequests).toEqual([["/sysapp/open", { path: FILE, line: 42 }]]);

    await openMenu(page);
    await page.getByRole("menuitem", { name: "另存为…" }).click();
    await expect.poll(() => shellCalls(page)).toEqual([
      { kind: "invoke", cmd: "desktop_fs_dialog", args: { mode: "save-file", defaultPath: "main.ts" } },
    ]);

    await openMenu(page);
    await page.getByRole("menuitem", { name: "复制文件" }).click();
    await page.getByText("已复制文件，可粘贴到文件夹或聊天窗口").waitFor();
    const calls = await shellCalls(page);
    expect(calls.map((call) => call.cmd)).toEqual(["desktop_fs_dialog", "desktop_clipboard_write_files"]);
    expect(calls[1]!.args).toEqual({ paths: [FILE] });
    await saveScreenshot(page, "file-link-copied-toast");
    await page.close();
  });
});

describe("links that must not open on their own", () => {
  it("a javascript: link fails without reaching the daemon, the shell or a window", async () => {
    const page = await openView("fileLinkMenu");
    const pagesBefore = bed.browser.context.pages().length;
    const outcome = await page.evaluate(() =>
      (window.__harness.conversation.seam("linkOpener")!.get() as { openUrl(url: string): Promise<string> }).openUrl("javascript:alert(1)"),
    );
    expect(outcome).toBe("failed");
    expect(await shellCalls(page)).toEqual([]);
    expect(await sysappRequests()).toEqual([]);
    expect(bed.browser.context.pages().length).toBe(pagesBefore);
    await page.close();
  });

  it("asks before opening run.sh with its full path; declining opens nothing", async () => {
    const page = await openView("fileLinkMenu", { theme: "light" });
    const pending = page.evaluate(() =>
      (window.__harness.conversation.seam("linkOpener")!.get() as { openPathWithFeedback(path: string): Promise<string> })
        .openPathWithFeedback("/work/登录页/scripts/run.sh"),
    );
    const question = page.getByRole("dialog", { name: "打开可执行文件？" });
    await question.waitFor();
    expect(await page.getByTestId("runnable-open-path").textContent()).toBe("/work/登录页/scripts/run.sh");
    await saveScreenshot(page, "runnable-open-question");
    await question.getByRole("button", { name: "取消" }).click();
    expect(await pending).toBe("declined");
    expect(await shellCalls(page)).toEqual([]);
    expect(await sysappRequests()).toEqual([]);
    expect(await page.locator(".zuvi-toast-host").count()).toBe(0);
    await page.close();
  });
});

describe("folder-permission dialog", () => {
  it.each(["dark", "light"] as const)("shows its texts and three buttons on macOS (%s theme)", async (theme) => {
    const page = await openView("workspacePermission", {
      theme,
      props: { platform: "macos", notice: { message: "EPERM", relocatePath: "/Users/u/zuvi-workspace", source: "probe" } },
    });
    const dialog = page.getByRole("alertdialog", { name: "需要完全磁盘访问权限" });
    await dialog.waitFor();
    expect(await dialog.getByRole("button").allTextContents()).toEqual(["知道了", "迁到 ~/zuvi-workspace", "打开系统设置"]);
    await saveScreenshot(page, `workspace-permission-${theme}`);
    await dialog.getByRole("button", { name: "知道了" }).click();
    await dialog.waitFor({ state: "detached" });
    await page.close();
  });
});
