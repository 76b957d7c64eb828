// The composer's workspace chip and memory-binding picker in a real browser inside the fake shell:
// the system folder picker failing (built-in browser) or cancelled (nothing happens), and
// unbinding a shared memory bank; screenshots in both themes.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { presetFakeShell, saveScreenshot, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "harness", services: ["engine", "daemon"], resetDaemonEachTest: true });

async function openChip(picker: unknown, options: { theme?: "dark" | "light"; composer?: Record<string, unknown> } = {}): Promise<Page> {
  await bed.fakes.control("engine", "reset", {});
  if (options.composer) await bed.fakes.control("engine", "composer", options.composer);
  const page = await bed.newPage();
  await page.setViewportSize({ width: 640, height: 520 });
  await presetFakeShell(page, { ...bed.serviceShellAnswers(), desktop_pick_workspace_folder: picker });
  await bed.openHarness(page);
  await page.evaluate(
    async ({ urls, theme }) => {
      const { conversation } = window.__harness;
      await conversation.pointAtFakes(urls);
      conversation.applyTheme(theme);
      conversation.mount("workspaceChip", { current: "/home/u", recents: ["/home/u", "/srv/站点", "/tmp/x"] });
    },
    { urls: bed.serviceUrls() as { engineUrl: string }, theme: options.theme ?? "dark" },
  );
  return page;
}

const switches = (page: Page) => page.evaluate(() => [...window.__harness.composerLog.switches]);
const pickerCalls = (page: Page) =>
  page.evaluate(() =>
    (window as unknown as { __ZUVI_FAKE_SHELL__: { calls: Array<{ cmd?: string; args?: unknown }> } }).__ZUVI_FAKE_SHELL__.calls
      .filter((call) => call.cmd === "desktop_pick_workspace_folder")
      .map((call) => call.args),
  );
const engineRequests = async (path: string) =>
  (await bed.fakes.requests("engine")).filter((r) => r.path === path && r.method !== "OPTIONS").map((r) => [r.method, r.query, r.body]);

describe("workspace chip", () => {
  it.each(["dark", "light"] as const)("falls back to the built-in browser when the system picker fails (%s theme)", async (theme) => {
    const page = await openChip({ __error: "folder picker failed: no portal" }, { theme });
    await page.getByTestId("workspace-chip").click();
    await expect.poll(() => page.getByTestId("workspace-recent").allTextContents()).toEqual(["/home/u当前", "/srv/站点", "/tmp/x"]);
    await page.getByRole("button", { name: "选择文件夹…" }).click();
    await page.getByText("系统文件夹选择器不可用，已切换为内置目录浏览").waitFor();
    await page.getByTestId("workspace-browser").waitFor();
    expect(await pickerCalls(page)).toEqual([{ current: "/home/u" }]);
    await page.getByRole("button", { name: "项目" }).click();
    await page.getByText("(无子目录)").waitFor();
    await saveScreenshot(page, `workspace-chip-browser-${theme}`);
    await page.getByRole("button", { name: "选择此目录" }).click();
    await page.getByText("工作区已切换").waitFor();
    expect(await switches(page)).toEqual(["/home/u/项目"]);
    expect((await engineRequests("/agent/fs/list")).map(([, query]) => query)).toEqual([{ path: "/home/u" }, { path: "/home/u/项目" }]);
    await page.close();
  });

  it("a cancelled system picker switches nothing and asks the engine nothing", async () => {
    const page = await openChip(null);
    await page.getByTestId("workspace-chip").click();
    await page.getByRole("button", { name: "选择文件夹…" }).click();
    await expect.poll(() => pickerCalls(page)).toEqual([{ current: "/home/u" }]);
    // The popover stays on the recents list, and nothing was switched or listed.
    await page.getByText("最近工作区").waitFor();
    expect(await switches(page)).toEqual([]);
    expect(await engineRequests("/agent/fs/list")).toEqual([]);
    expect(await engineRequests("/agent/workspace")).toEqual([]);
    expect(await page.getByText("系统文件夹选择器不可用，已切换为内置目录浏览").count()).toBe(0);
    await page.close();
  });

  it("a chosen folder is switched to", async () => {
    const page = await openChip("/srv/新目录");
    await page.getByTestId("workspace-chip").click();
    await page.getByRole("button", { name: "选择文件夹…" }).click();
    await page.getByText("工作区已切换").waitFor();
    expect(await switches(page)).toEqual(["/srv/新目录"]);
    expect(await page.getByTestId("workspace-chip").textContent()).toContain("srv/新目录");
    await page.close();
  });

  it("shows the engine's refusal of a folder in the popover and stays on the current workspace", async () => {
    const page = await openChip("/srv/坏");
    await page.getByTestId("workspace-chip").click();
    await page.getByRole("button", { name: "选择文件夹…" }).click();
    await expect.poll(() => page.getByTestId("workspace-error").textContent()).toBe("目录不存在或不是文件夹");
    expect(await switches(page)).toEqual([]);
    expect(await page.getByTestId("workspace-chip").textContent()).toBe("/home/u");
    await page.close();
  });
});

describe("memory binding", () => {
  const banks = {
    binding: "shared:team",
    banks: { banks: [{ id: "shared:team", kind: "shared", mission: "团队知识" }, { id: "own:private", kind: "private" }], shared: [{ id: "u2:design", mission: "设计规范", owner: "10002" }] },
  };

  it.each(["dark", "light"] as const)("lists the bindable banks and unbinds (%s theme)", async (theme) => {
    const page = await openChip(null, { theme, composer: banks });
    const trigger = page.getByTestId("memory-binding-trigger");
    // Before the banks are read the bound bank is named by its id; then by its mission.
    await expect.poll(() => trigger.textContent()).toBe("team");
    await trigger.click();
    await expect.poll(() => page.getByTestId("memory-bank").allTextContents()).toEqual(["team团队知识", "design设计规范来自 10002"]);
    expect(await trigger.textContent()).toBe("团队知识");
    await saveScreenshot(page, `memory-binding-${theme}`);
    await page.getByRole("button", { name: "解除绑定" }).click();
    await page.getByText("已解除绑定——项目记忆回到按工作区打标合并").waitFor();
    const puts = (await engineRequests("/agent/memory/binding")).filter(([method]) => method === "PUT");
    expect(puts.map(([, , body]) => body)).toEqual([{ bank: null }]);
    await expect.poll(() => trigger.textContent()).toBe("绑定共享库");
    await page.close();
  });
});
