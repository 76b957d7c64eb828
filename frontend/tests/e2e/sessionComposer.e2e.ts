// The in-session composer in a real browser over a session store leased from the window's
// session manager and the fake engine: whole-text and popup slash actions, a prompt queued while
// the stop control shows, screenshots at two widths in both themes, and on the session page the
// list following the turn of a prompt sent from it.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { IN_WEBKIT, presetFakeShell, saveScreenshot, useTestBed } from "./support/browser";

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

/** What the session page's list shows at one painted frame of the follow-up turn. */
interface FollowSample {
  scrollTop: number;
  following: boolean;
  backToBottom: boolean;
  replyStarted: boolean;
  permissionInView: boolean;
}
/** The page's record of the samples (kept in the page and read afterwards: a WebDriver session
 * runs one command at a time, so a script that waited for them would hold back the send). */
type FollowRecord = { samples: FollowSample[]; done: boolean };
const followRecord = (page: Page) => page.evaluate(() => (window as unknown as { __follow: FollowRecord }).__follow);

describe("the session page's list after a prompt from its composer", () => {
  it("follows the new turn of a prompt sent while the reader is at the top", async () => {
    const page = await bed.newPage();
    await page.setViewportSize({ width: 1280, height: 560 });
    await presetFakeShell(page, bed.serviceShellAnswers());
    await bed.openHarness(page);
    const sessionId = await page.evaluate(async ({ urls, workspace, zoom }) => {
      const { conversation } = window.__harness;
      await conversation.pointAtFakes(urls);
      conversation.applyTheme("dark");
      // Drawn as in the app: inside the workspace's font-size zoom (in WebKitGTK, the app's engine).
      if (zoom) document.getElementById("root")!.style.setProperty("zoom", zoom);
      return (await conversation.createSession({ workspace, title: "登录页改版" })).id;
    }, { urls: bed.serviceUrls() as { engineUrl: string }, workspace: WORKSPACE, zoom: IN_WEBKIT ? "1.17" : null });
    // An earlier turn taller than the window, and a next prompt whose reply streams in chunks.
    const history = Array.from({ length: 12 }, (_, n) => ({
      id: `m${n}`, role: n % 2 ? "assistant" : "user", createdAt: 1_000 + n,
      parts: [{ id: `m${n}_p`, kind: "text", text: n % 2 ? `第 ${n} 条回答。\n\n检查调用方传入的参数，空字符串会被当作缺省值处理。` : `第 ${n} 个问题：这个函数为什么会返回空值？` }],
    }));
    await bed.fakes.control("engine", "transcript", { sessionId, messages: history });
    await bed.fakes.control("engine", "next-script", { sessionId, script: "turn-followup" });
    await page.evaluate((path) => window.__harness.conversation.mount("sessionPage", { path }), `/session/${sessionId}`);
    const list = page.getByTestId("session-transcript");
    await list.locator('[data-row-id="t_m11_m11_p"]').waitFor();
    await page.evaluate(() => window.__harness.transcript.frames(3));
    // The reader goes back to the start of the session.
    await page.evaluate(() => document.querySelector("[data-message-scroller]")!.scrollTo(0, 0));
    await expect.poll(() => page.evaluate(() => document.querySelector("[data-message-list]")!.getAttribute("data-following"))).toBe("false");

    await field(page).click();
    await field(page).pressSequentially("写一个 hello world");
    // Sampled after every painted frame from the send on, until the permission card after the
    // reply is on screen.
    await page.evaluate(() => {
      const record: FollowRecord = { samples: [], done: false };
      (window as unknown as { __follow: FollowRecord }).__follow = record;
      const started = performance.now();
      const sample = () => {
        const scroller = document.querySelector<HTMLElement>("[data-message-scroller]")!;
        const view = scroller.getBoundingClientRect();
        const card = scroller.querySelector('[data-row-type="marker-permission"]')?.getBoundingClientRect();
        const entry: FollowSample = {
          scrollTop: scroller.scrollTop,
          following: document.querySelector("[data-message-list]")?.getAttribute("data-following") === "true",
          backToBottom: Boolean(document.querySelector("[data-back-to-bottom]")),
          replyStarted: Boolean(scroller.querySelector('[data-row-id="t_msg_asst_f1_p_text"]')),
          permissionInView: Boolean(card && card.height > 0 && card.top >= view.top - 1 && card.bottom <= view.bottom + 1),
        };
        record.samples.push(entry);
        if (entry.permissionInView || performance.now() - started > 20_000) return void (record.done = true);
        requestAnimationFrame(() => setTimeout(sample));
      };
      requestAnimationFrame(() => setTimeout(sample));
    });
    await field(page).press("Enter");
    await expect.poll(async () => (await followRecord(page)).done, { timeout: 25_000 }).toBe(true);
    const { samples } = await followRecord(page);
    const last = samples[samples.length - 1]!;
    expect(last.permissionInView).toBe(true);
    expect(last.scrollTop).toBeGreaterThan(0);
    const lost = samples.filter((entry) => entry.replyStarted && (!entry.following || entry.backToBottom));
    expect(lost.slice(0, 3)).toEqual([]);
    expect(await list.locator('[data-row-id="t_msg_asst_f1_p_text"]').textContent()).toContain("Reply ready. Let's work on 写一个 hello world.");
    await page.close();
  }, 60_000);
});
