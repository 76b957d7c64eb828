// Tool, error and marker cards in a real browser against the fake engine: the automatic retry's
// countdown, stopping it and retrying by hand, and how a transcript holding every card kind
// looks in both themes.
import { beforeEach, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { presetFakeShell, saveScreenshot, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "harness", services: ["engine", "daemon", "cloud"] });
beforeEach(() => bed.fakes.control("engine", "reset", {}));

async function openCards(page: Page, theme: "dark" | "light", script: string): Promise<string> {
  await presetFakeShell(page, bed.serviceShellAnswers());
  await bed.openHarness(page);
  return page.evaluate(
    async ({ urls, theme, script }) => {
      const { conversation, cards } = window.__harness;
      await conversation.pointAtFakes(urls);
      conversation.stubSeams();
      conversation.applyTheme(theme);
      const session = await conversation.createSession({ workspace: "/work/登录页", script });
      await cards.open({ sessionId: session.id, workspace: session.workspace });
      return session.id;
    },
    { urls: bed.serviceUrls() as { engineUrl: string }, theme, script },
  );
}

const retryPrompts = async (sessionId: string) =>
  (await bed.fakes.requests("engine")).filter(
    (request) => request.method === "POST" && request.path === `/agent/sessions/${sessionId}/prompt` && (request.body as { text?: unknown })?.text === "/retry",
  );

describe("error and tool cards", () => {
  it("counts down to an automatic retry, stops on request and retries once by hand", async () => {
    const page = await bed.newPage();
    const sessionId = await openCards(page, "dark", "error-retry");
    await page.evaluate((id) => window.__harness.conversation.runScript(id, undefined, { pace: false }), sessionId);
    const countdown = page.locator("[data-countdown]");
    await expect.poll(() => countdown.textContent(), { timeout: 10_000 }).toMatch(/^约 [1-5] 秒后自动重试（第 1 次）$/);
    const first = await countdown.textContent();
    await expect.poll(() => countdown.textContent(), { timeout: 5_000 }).not.toBe(first);
    await page.getByRole("button", { name: "停止自动重试" }).click();
    await expect.poll(() => page.locator("[data-retry-stopped]").textContent()).toBe("已停止自动重试，可手动重试。");
    expect(await countdown.count()).toBe(0);
    expect(await retryPrompts(sessionId)).toHaveLength(0);
    await page.locator("[data-retry]").click();
    await page.getByText("重试成功：登录页已检查完毕。").waitFor({ timeout: 10_000 });
    expect(await retryPrompts(sessionId)).toHaveLength(1);
    await page.close();
  });

  it.each(["dark", "light"] as const)("a transcript with every card kind (%s)", async (theme) => {
    const page = await bed.newPage();
    await page.setViewportSize({ width: 900, height: 900 });
    await presetFakeShell(page, bed.serviceShellAnswers());
    await bed.openHarness(page);
    const sessionId = await page.evaluate(async ({ urls, theme }) => {
      const { conversation } = window.__harness;
      await conversation.pointAtFakes(urls);
      conversation.stubSeams();
      conversation.applyTheme(theme);
      return (await conversation.createSession({ workspace: "/work/登录页", script: "tool-cards" })).id;
    }, { urls: bed.serviceUrls() as { engineUrl: string }, theme });
    // Rules, a branch summary and fallbacks only come with history pages: an earlier stretch.
    const ts = Date.now() - 60_000;
    await bed.fakes.control("engine", "history", {
      sessionId,
      ttsr: [{ id: "r1", ts, rules: ["安全规则", "提交规范"] }],
      branchSummaries: [{ id: "b1", ts, summary: "从第一次修改分出：改用邮箱登录。", details: { files: ["src/login.ts"] } }],
      fallbacks: [
        { id: "f1", ts, label: "terminal:模型进程已退出", data: { message: "exit 137" } },
        { id: "f2", ts, label: "part:hologram", data: { frames: 3 } },
      ],
    });
    await page.evaluate(async (id) => {
      const { conversation, cards } = window.__harness;
      await cards.open({ sessionId: id, workspace: "/work/登录页" });
      await conversation.runScript(id, "tool-cards", { pace: false, prompt: { text: "把每种工具都用一次" } });
    }, sessionId);
    await page.getByText("全部工具都调用过了。").waitFor({ timeout: 15_000 });
    await page.evaluate((id) => window.__harness.conversation.runScript(id, "error-cards", { pace: false, prompt: { text: "再修一次登录页" } }), sessionId);
    await page.getByText("工具进程意外退出（退出码 139）").waitFor({ timeout: 15_000 });
    expect(await page.locator("[data-rules]").count()).toBe(1);
    expect(await page.locator("[data-tool-call]").count()).toBeGreaterThan(30);
    expect(await page.locator("[data-error-form]").count()).toBe(7);
    expect(await page.locator('[data-card="terminal"] [data-terminal-text]').textContent()).toBe("模型进程已退出");
    expect(await page.locator('[data-card="branch-summary"]').count()).toBe(1);
    // The remote result image waits for a click.
    expect(await page.locator('img[src^="https://images.example.com"]').count()).toBe(0);
    const height = await page.evaluate(() => document.documentElement.scrollHeight);
    await page.setViewportSize({ width: 900, height: Math.min(height, 16_000) });
    await saveScreenshot(page, `cards-every-kind-${theme}`);
    await page.close();
  });
});
