// The timers page in the app against the fake engine and daemon, opened from the home page's
// timers entry: cards with their runs and the run panel, editing a weekly timer, the daemon
// being down, and the catch-up dialog for timers that came due while the app was closed.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { announceServices, saveScreenshot, skipStartupSplash, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true });
const DAY = 86_400_000;

beforeEach(async () => {
  await bed.fakes.control("engine", "reset", {});
  await bed.fakes.control("engine", "config", { sessionScript: "timer-run" });
  await bed.fakes.control("daemon", "reset", {});
  await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
});

function seededTimers(now: number) {
  return {
    timers: [
      {
        id: "t-week",
        name: "周报整理",
        enabled: true,
        createdBy: "agent",
        nextFireAt: now + 90 * 60_000,
        runCount: 2,
        updatedAt: now - 1_000,
        deviceName: "studio-pc",
        schedule: { kind: "calendar", unit: "week", weekday: 3, time: "17:45" },
        payload: { workspace: "/work/demo", providerId: "vuzadi", modelId: "zv-fast", thinkingLevel: "high", prompt: "整理本周的提交", profileId: "profile-7" },
      },
      {
        id: "t-old",
        name: "月度归档",
        enabled: false,
        createdBy: "human",
        nextFireAt: now + 5 * DAY,
        runCount: 1,
        updatedAt: now - 2_000,
        schedule: { kind: "interval", every: "24h" },
        payload: { workspace: "/work/demo", providerId: "vuzadi", modelId: "zv-lite", thinkingLevel: "off", prompt: "归档" },
      },
    ],
    runs: {
      "t-week": [
        { slotId: "t-week:1", sessionId: null, status: "error", source: "auto", firedAt: now - 2 * DAY, finishedAt: now - 2 * DAY + 12_000, error: "模型额度不足" },
        {
          slotId: "t-week:2",
          sessionId: "ses-run-2",
          status: "completed",
          source: "manual",
          firedAt: now - 3 * 3_600_000,
          finishedAt: now - 3 * 3_600_000 + 75_000,
          summary: "本周 12 个提交已整理",
          body: "## 周报\n- 修复了 3 个缺陷\n- 新增定时任务页面",
          usage: { inputTokens: 1000, outputTokens: 234 },
        },
      ],
      "t-old": [{ slotId: "t-old:1", status: "completed", source: "auto", firedAt: now - 10 * DAY, finishedAt: now - 10 * DAY + 5_000, summary: "已归档", usage: { inputTokens: 50, outputTokens: 5 } }],
    },
  };
}

async function openWorkspace(theme: "dark" | "light"): Promise<Page> {
  const page = await bed.newPage();
  await page.setViewportSize({ width: 1280, height: 820 });
  await announceServices(page, bed.serviceUrls());
  await skipStartupSplash(page);
  await page.addInitScript((preference) => {
    localStorage.setItem("zuvi.theme.preference", preference);
    // The windows of a test share their storage: a window of the previous test may still hold
    // the scheduler's lease, and only the leader offers catch-up.
    localStorage.removeItem("zuvi:timers-leader");
  }, theme);
  await bed.openWorkspace(page);
  return page;
}

async function openTimersPage(page: Page): Promise<void> {
  await page.locator(".tovu-timers-entry").click();
  await page.locator(".tovu-timers-frame").waitFor();
}

const card = (page: Page, id: string) => page.locator(`.tovu-timer-card[data-timer-id="${id}"]`);

describe("the timers page", () => {
  it("shows cards with their runs and the run panel, and edits a weekly timer keeping its profile", async () => {
    await bed.fakes.control("daemon", "timers", seededTimers(Date.now()));
    for (const theme of ["dark", "light"] as const) {
      const page = await openWorkspace(theme);
      await openTimersPage(page);
      const week = card(page, "t-week");
      await week.locator('[data-run-slot="t-week:2"]').waitFor();
      expect(await week.getByTestId("timer-schedule").textContent()).toMatch(/^每周三 17:45 · 下次 .+ · 本机$/);
      expect(await week.getByTestId("timer-week").textContent()).toBe("近 7 天消耗 ≈1.2k tokens");
      expect(await card(page, "t-old").getByTestId("timer-week").textContent()).toBe("近 7 天无执行");
      // Oldest first; the finished manual run reads its source, duration and tokens.
      expect(await week.locator("[data-run-slot]").evaluateAll((rows) => rows.map((row) => row.getAttribute("data-run-slot")))).toEqual(["t-week:1", "t-week:2"]);
      expect(await week.locator('[data-run-slot="t-week:2"]').textContent()).toContain("手动 · 1m15s · ≈1.2k tokens");
      await saveScreenshot(page, `timers-page-list-${theme}`);

      await week.locator('[data-run-slot="t-week:2"]').click();
      const panel = page.getByRole("complementary", { name: "本周 12 个提交已整理" });
      await panel.getByText("新增定时任务页面", { exact: false }).waitFor();
      await saveScreenshot(page, `timers-page-run-panel-${theme}`);
      await page.keyboard.press("Escape");
      await panel.waitFor({ state: "detached" });
      expect(await page.locator(".tovu-timers-frame").count()).toBe(1);

      if (theme === "light") {
        await page.close();
        break;
      }
      await week.getByRole("button", { name: "编辑" }).click();
      const dialog = page.getByRole("dialog", { name: "编辑定时任务" });
      await dialog.getByTestId("timer-form-step2").waitFor();
      expect(await dialog.getByRole("button", { name: "周三" }).getAttribute("aria-pressed")).toBe("true");
      expect(await dialog.locator('input[type="time"]').inputValue()).toBe("17:45");
      expect(await dialog.getByText("执行设备：本机（studio-pc）").count()).toBe(1);
      // A level the user chose stays when the model changes afterwards.
      await dialog.getByTestId("timer-form-thinking").selectOption("medium");
      await dialog.getByTestId("model-picker-trigger").click();
      const openai = page.locator('[data-testid="model-group"][data-provider="openai"] > button');
      await openai.click();
      await page.locator('[data-testid="model-row"][data-model="openai/gpt-x"]').click();
      expect(await dialog.getByTestId("timer-form-thinking").inputValue()).toBe("medium");
      await saveScreenshot(page, "timers-page-form-step2-dark");
      await dialog.getByRole("button", { name: "保存修改" }).click();
      await dialog.waitFor({ state: "detached" });
      const patch = (await bed.fakes.requests("daemon")).find((request) => request.method === "PATCH" && request.path === "/timers/t-week");
      expect(patch?.body).toMatchObject({
        name: "周报整理",
        schedule: { kind: "calendar", unit: "week", weekday: 3, time: "17:45" },
        payload: { providerId: "openai", modelId: "gpt-x", thinkingLevel: "medium", profileId: "profile-7", workspace: "/work/demo", prompt: "整理本周的提交" },
      });
      await page.close();
    }
  });

  it("says when the daemon is down and recovers on retry once it is back", async () => {
    await bed.fakes.control("daemon", "timers", seededTimers(Date.now()));
    const page = await openWorkspace("dark");
    await bed.fakes.control("daemon", "offline", { ms: 2_500 });
    await openTimersPage(page);
    await page.getByText("定时器服务暂不可达（daemon 未运行）").waitFor();
    // Retry until the daemon listens again; each press refreshes the list.
    await expect
      .poll(
        async () => {
          if (await page.getByRole("button", { name: "重试" }).isVisible()) await page.getByRole("button", { name: "重试" }).click();
          return card(page, "t-week").count();
        },
        { timeout: 15_000, interval: 500 },
      )
      .toBe(1);
    await page.close();
  });

  it("offers overdue timers for catch-up: one runs, the rest are skipped", async () => {
    const now = Date.now();
    const overdue = (id: string, name: string) => ({
      id,
      name,
      enabled: true,
      nextFireAt: now - DAY,
      runCount: 0,
      schedule: { kind: "countdown", durationMs: 30 * 60_000, loop: { mode: "repeat", times: 5 } },
      loopRemaining: 3,
      payload: { workspace: "/work/demo", providerId: "vuzadi", modelId: "zv-fast", thinkingLevel: "high", prompt: "跑一次" },
    });
    await bed.fakes.control("daemon", "timers", { timers: [overdue("t-a", "补跑甲"), overdue("t-b", "补跑乙")] });
    const page = await openWorkspace("dark");
    const dialog = page.getByRole("dialog", { name: "有 2 个定时任务在离线期间到期" });
    await dialog.waitFor();
    expect(await dialog.locator('[data-timer-id="t-a"]').textContent()).toMatch(/每 30 分钟执行，共 5 次 · 剩 3 次 · 应于 .+ 执行/);
    await saveScreenshot(page, "timers-catchup-dark");
    await dialog.locator('[data-timer-id="t-a"]').getByRole("button", { name: "补跑" }).click();
    await page.getByRole("dialog", { name: "有 1 个定时任务在离线期间到期" }).getByRole("button", { name: "全部跳过" }).click();
    await page.getByRole("dialog").waitFor({ state: "detached" });
    await expect
      .poll(async () => {
        const requests = await bed.fakes.requests("daemon");
        const reports = requests
          .filter((request) => request.method === "POST" && /^\/timers\/t-[ab]\/report$/.test(request.path))
          .map((request) => `${request.path.split("/")[2]}:${(request.body as { status: string; source: string }).status}:${(request.body as { source: string }).source}`);
        // Each timer's first report: the run reports once its session exists, which may be after
        // the skip's report.
        return ["t-a", "t-b"].map((id) => reports.find((report) => report.startsWith(`${id}:`)));
      })
      .toEqual(["t-a:running:catchup", "t-b:skipped:catchup"]);
    const sessions = (await bed.fakes.requests("engine")).filter((request) => request.method === "POST" && request.path === "/agent/sessions");
    expect(sessions.map((request) => (request.body as { title?: string }).title)).toContain("⏰ 补跑甲");
    await page.close();
  });
});
