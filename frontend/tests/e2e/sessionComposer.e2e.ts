// The in-session composer in a real browser over a session store leased from the window's
// session manager and the fake engine: whole-text and popup slash actions, a prompt queued while
// the stop control shows, and screenshots at two widths in both themes.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { saveScreenshot, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "harness", services: ["engine", "daemon"] });
const WORKSPACE = "/home/用户/项目/登录页改版";

async function openSession(options: { theme?: "dark" | "light"; width?: number; script?: string } = {}): Promise<{ page: Page; sessionId: string }> {
  const page = await bed.newPage();
  await page.setViewportSize({ width: options.width ?? 1280, height: 560 });
  await bed.openHarness(page);
  await page.evaluate(() => localStorage.clear());
  const sessionId = await page.evaluate(
    async ({ urls, theme, script, workspace }) => {
      const { conversation } = window.__harness;
      await conversation.pointAtFakes(urls);
      conversation.applyTheme(theme);
      const created = await conversation.createSession({ workspace, script, title: "登录页改版" });
      conversation.mount("sessionComposer", { sessionId: created.id, workspace });
      return created.id;
    },
    { urls: bed.serviceUrls() as { engineUrl: string }, theme: options.theme ?? "dark", script: options.script ?? "turn-basic", workspace: WORKSPACE },
  );
  await page.getByTestId("session-composer").waitFor();
  return { page, sessionId };
}

const field = (page: Page) => page.getByTestId("session-composer").getByTestId("mention-input");
const prompts = async (sessionId: string) =>
  (await bed.fakes.requests("engine"))
    .filter((request) => request.method === "POST" && request.path === `/agent/sessions/${sessionId}/prompt`)
    .map((request) => request.body as { text: string; queue?: string });
const loopSnapshot = (page: Page) =>
  page.evaluate(() => (window as unknown as { __sessionStore: { loopSnapshot(): unknown } }).__sessionStore.loopSnapshot());

async function startStoppableTurn(page: Page, sessionId: string): Promise<void> {
  await page.evaluate((id) => window.__harness.conversation.runScript(id, "stop-episode", { prompt: { text: "重写登录模块" }, pace: false }), sessionId);
  await page.getByTestId("composer-stop").waitFor();
}

describe("session composer", () => {
  it("runs a whole-text \"/loop 3 x\" as the loop action with its arguments", async () => {
    const { page, sessionId } = await openSession();
    await field(page).click();
    await field(page).pressSequentially("/loop 3 x");
    await field(page).press("Escape");
    await field(page).press("Enter");
    await expect.poll(() => loopSnapshot(page)).toMatchObject({ prompt: "x", limit: { kind: "count", max: 3 } });
    expect(await field(page).inputValue()).toBe("");
    // The loop sends its body; the command text itself never goes out.
    await expect.poll(async () => (await prompts(sessionId)).map((body) => body.text)).toEqual(["x"]);
    await page.close();
  });

  it("inserts \"/loop \" when loop is chosen in the popup and keeps the rest of the text", async () => {
    const { page } = await openSession();
    await field(page).click();
    await field(page).pressSequentially("跑三轮");
    await field(page).press("Home");
    await field(page).pressSequentially("/lo");
    const popup = page.getByTestId("slash-popup");
    await popup.getByRole("option", { name: /\/loop/ }).click();
    await expect.poll(() => field(page).inputValue()).toBe("/loop 跑三轮");
    expect(await loopSnapshot(page)).toMatchObject({ phase: "off" });
    await page.close();
  });

  it("queues a prompt sent while the stop control shows, then stops the turn", async () => {
    const { page, sessionId } = await openSession({ script: "stop-episode" });
    await startStoppableTurn(page, sessionId);
    await field(page).click();
    await field(page).pressSequentially("顺便把按钮改成圆角");
    await field(page).press("Enter");
    await expect.poll(async () => (await prompts(sessionId)).slice(-1)).toEqual([expect.objectContaining({ text: "顺便把按钮改成圆角", queue: "steer" })]);
    expect(await field(page).inputValue()).toBe("");
    expect(await page.getByTestId("composer-stop").isVisible()).toBe(true);
    await page.getByTestId("composer-stop").click();
    await bed.fakes.requestsSeen("engine", "POST", `/agent/sessions/${sessionId}/abort`);
    await page.close();
  });

  it.each([
    ["dark", 1280],
    ["light", 1280],
    ["dark", 600],
    ["light", 600],
  ] as const)("draws the composer with its stop control in the %s theme at %i px", async (theme, width) => {
    const { page, sessionId } = await openSession({ theme, width, script: "stop-episode" });
    await startStoppableTurn(page, sessionId);
    await field(page).click();
    await field(page).pressSequentially("把登录按钮换成品牌色");
    expect(await page.getByTestId("workspace-chip").getAttribute("title")).toBe(`${WORKSPACE} — 会话工作区创建即锁定`);
    await saveScreenshot(page, `session-composer-${width}-${theme}`);
    await page.getByTestId("composer-stop").click();
    await page.getByTestId("composer-send").waitFor();
    await page.close();
  });
});
