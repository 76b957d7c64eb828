import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { announceServices, saveScreenshot, skipStartupSplash, useTestBed } from "./support/browser";

// The dependency settings in the booted app, read from the window's dependency store: a failed
// memory component with its repair actions, disk line and sources, the core diagnostic and an
// exclusion this client added.
describe("dependency recovery in Chromium", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true });

  beforeEach(async () => {
    await bed.fakes.control("engine", "reset", {});
    await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
    await bed.fakes.control("engine", "deps", {
      reports: [
        {
          items: [
            { id: "memory-embedding", label: "记忆向量模型", state: "ready", percent: 100 },
            {
              id: "memory-runtime",
              label: "记忆运行时",
              state: "failed",
              percent: 0,
              failure: { id: "f-1" },
              disk: { path: "C:\\Users\\张三\\Zuvi\\deps", capacityKnown: false, freeBytes: 0, requiredBytes: 367_001_600 },
              sources: [{ label: "镜像", url: "https://mirror.example/runtime.zip" }],
            },
          ],
          coreDiagnostic: { message: "应用运行库缺失。", copyText: "1. 重新安装 Zuvi" },
          defenderReceipts: [{ depId: "memory-runtime", scope: "C:\\Users\\张三\\Zuvi\\deps", owned: true, status: "added" }],
        },
      ],
    });
  });

  async function depsPage(theme: string): Promise<Page> {
    const page = await bed.newPage();
    await page.setViewportSize({ width: 1280, height: 900 });
    await announceServices(page, bed.serviceUrls());
    await skipStartupSplash(page);
    await page.addInitScript((preference) => localStorage.setItem("zuvi.theme.preference", preference), theme);
    await page.goto(`${bed.server.url}/agent/settings/deps`);
    // The home page under the settings shows the same dependency views in its memory strip.
    await page.locator("[data-settings-route]").getByTestId("dependency-repair-actions").waitFor();
    return page;
  }

  it.each(["dark", "light"])("shows the failed component's recovery in the %s theme", async (theme) => {
    const page = await depsPage(theme);
    expect(await page.locator("[data-settings-route]").getByTestId("dependency-disk").textContent()).toBe("C:\\Users\\张三\\Zuvi\\deps · 可用 无法确认 / 需要 350.0 MiB");
    expect(await page.locator("[data-settings-route]").getByTestId("dependency-ai-repair").isDisabled()).toBe(true);
    expect(await page.locator("[data-settings-route]").getByTestId("core-blocked").textContent()).toContain("应用运行环境不可用，暂不能创建 AI 修复会话；可复制处置步骤");
    expect(await page.locator("[data-settings-route]").getByTestId("defender-receipt").textContent()).toContain("Zuvi 本次新增的 Defender 排除：");
    await saveScreenshot(page, `dependencies-failed-${theme}`);
    await page.close();
  });
});
