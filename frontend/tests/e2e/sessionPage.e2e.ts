// The session page, its pills and dock, and the subagent view in a real browser against the fake
// engine: a finished "turn-basic" on screen, the sync and reconnect pills, friend and reception
// sessions, and the subagent view's lease, live hold and reload.
import { describe, expect, it } from "vitest";
import { presetFakeShell, saveScreenshot, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "harness", services: ["engine", "daemon"] });
type Page = Awaited<ReturnType<typeof bed.newPage>>;
const WORKSPACE = "/work/登录页";

async function openHarness(): Promise<Page> {
  const page = await bed.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  await presetFakeShell(page, bed.serviceShellAnswers());
  await bed.openHarness(page);
  await page.evaluate((urls) => window.__harness.conversation.pointAtFakes(urls), bed.serviceUrls() as { engineUrl: string });
  return page;
}

/** A session that played `script` to its end (its waits answered as a client elsewhere would). */
async function finishedSession(page: Page, script: string): Promise<string> {
  const id = await page.evaluate(async ({ script, workspace }) => {
    const { conversation } = window.__harness;
    const created = await conversation.createSession({ workspace, script });
    await conversation.runScript(created.id, script, { prompt: { text: "修一下登录页的手机号校验" }, pace: false });
    return created.id;
  }, { script, workspace: WORKSPACE });
  const state = () => page.evaluate((id) => window.__harness.conversation.scriptState(id), id) as Promise<{ running: boolean; waiting: { for: string; requestId: string } | null }>;
  for (;;) {
    await expect.poll(async () => { const s = await state(); return !s.running || s.waiting !== null; }).toBe(true);
    const { running, waiting } = await state();
    if (!running) return id;
    if (waiting!.for === "permission") await page.evaluate((r) => window.__harness.engine.agentApi.answerPermission!(r, "allow"), waiting!.requestId);
    else await page.evaluate((r) => window.__harness.engine.agentApi.answerQuestion!(r, [["手机验证码"]]), waiting!.requestId);
  }
}

const mountAt = (page: Page, path: string) => page.evaluate((path) => window.__harness.conversation.mount("sessionPage", { path }), path);
const engineRequests = async () => (await bed.fakes.requests("engine")).map((request) => `${request.method} ${request.path}`);

describe("session page", () => {
  it("shows a finished turn-basic: title, transcript, dock chips and the context meter, in both themes", async () => {
    const page = await openHarness();
    const id = await finishedSession(page, "turn-basic");
    await mountAt(page, `/session/${id}`);
    await expect.poll(() => page.getByTestId("session-title").textContent()).toBe("修正登录页手机号校验");
    // The transcript is the message list, placed at its end (the reply); above it the prompt, the
    // answered question as its tool card and, in the collapsed verbosity, the edit in a group.
    const transcript = page.getByTestId("session-transcript");
    await transcript.locator("[data-row-id=t_msg_asst_2_p_reply]").waitFor();
    // Scrolled to the top once the reply's picture has loaded and the list has placed itself.
    await expect.poll(() => transcript.locator("img").evaluateAll((images) => images.every((image) => (image as HTMLImageElement).complete))).toBe(true);
    await page.evaluate(() => window.__harness.transcript.frames(3));
    const scroller = transcript.locator(".tovu-message-scroller");
    await expect.poll(async () => {
      await scroller.evaluate((element) => element.scrollTo({ top: 0 }));
      return transcript.locator("[data-row-type=user]").count();
    }, { timeout: 10_000, interval: 200 }).toBe(1);
    expect(await transcript.locator("[data-row-type=user]").textContent()).toContain("修一下登录页的手机号校验");
    await transcript.locator("[data-row-id=c_call_ask_1] .tovu-tool-card").waitFor();
    expect(await transcript.locator("[data-row-id=c_call_ask_1]").textContent()).toMatch(/已回答\s*手机验证码/);
    await transcript.locator('[data-group="g_c_call_edit_1"] > button').click();
    await transcript.locator('[data-group="g_c_call_edit_1"] [data-tool-call][data-tool=edit]').waitFor();
    await expect.poll(() => page.locator("[data-chip]").evaluateAll((chips) => chips.map((chip) => chip.getAttribute("data-chip")))).toEqual(["todo", "changes"]);
    expect(await page.locator("[data-chip=todo]").textContent()).toBe("1/2");
    expect(await page.locator("[data-chip=changes]").textContent()).toBe("+4 -1");
    expect(await page.evaluate(() => window.__harness.sessionPage.currentSessionRef())).toEqual({ id, title: "修正登录页手机号校验" });

    await page.locator("[data-chip=changes]").click();
    await expect.poll(() => page.getByTestId("changes-panel").textContent()).toContain("修一下登录页的手机号校验");
    for (const theme of ["dark", "light"] as const) {
      await page.evaluate((theme) => window.__harness.conversation.applyTheme(theme), theme);
      await saveScreenshot(page, `session-page-${theme}`);
    }
    await page.keyboard.press("Escape");
    await expect.poll(() => page.getByTestId("dock-panel").count()).toBe(0);

    // The export is named after the title and goes out as a download.
    const download = page.waitForEvent("download");
    await page.getByTestId("session-more").click();
    await page.getByText("导出 HTML").click();
    expect((await download).suggestedFilename()).toBe("修正登录页手机号校验.html");
    await expect.poll(() => page.getByText("已导出 HTML").count()).toBe(1);
    await page.close();
  });

  it("shows 同步中… during a slow gap sync and 连接中断，重连中… after a dropped stream", async () => {
    const page = await openHarness();
    const id = await finishedSession(page, "turn-basic");
    await mountAt(page, `/session/${id}`);
    await expect.poll(() => page.getByTestId("session-title").textContent()).toBe("修正登录页手机号校验");
    await expect.poll(() => page.evaluate(() => window.__harness.engine.agentEventHubState())).toBe("open");
    const pills = async () => (await page.getByTestId("session-status-pills").allTextContents()).join("");

    const pushTitle = () =>
      bed.fakes.control("engine", "push", { event: "message", data: { type: "session.title", sessionId: id, workspace: WORKSPACE, ts: Date.now(), data: { title: "修正登录页手机号校验", status: "done" } } });
    // A hole counts as one only after the stream has delivered a sequenced event in its live epoch:
    // before that, the connection's baseline stands for the state, and a recovery that ends starts
    // a new epoch. On a loaded machine the page's opening recovery can end after an event went
    // through, so one event goes through, and is seen, while no recovery runs or ends meanwhile.
    type SeenSeqs = { __seenSeqs: number[] };
    await page.evaluate(() => {
      const seen: number[] = ((window as unknown as SeenSeqs).__seenSeqs = []);
      window.__harness.engine.subscribeAgentEvents((event) => void (typeof event.seq === "number" && seen.push(event.seq)));
    });
    const recovery = () => page.evaluate(() => {
      const diagnostics = window.__harness.engine.agentEventHubDiagnostics();
      return diagnostics && !diagnostics.resyncInFlight ? diagnostics.resyncGeneration : null;
    });
    for (let settled = false; !settled;) {
      await expect.poll(recovery).not.toBeNull();
      const before = await recovery();
      const { frames } = (await pushTitle()) as { frames: Array<{ data: { seq: number } }> };
      const pushed = frames[0]!.data.seq;
      await expect.poll(() => page.evaluate((seq) => (window as unknown as SeenSeqs).__seenSeqs.includes(seq), pushed)).toBe(true);
      settled = (await recovery()) === before;
    }

    await bed.fakes.control("engine", "session-page", { slowMessages: { delayMs: 2500, times: 1 } });
    await bed.fakes.control("engine", "skip-seq", {});
    await pushTitle();
    await expect.poll(pills).toContain("同步中…");
    await expect.poll(pills, { timeout: 15_000 }).not.toContain("同步中…");

    // The stream drops and the next attempts to open it are refused for a while.
    await bed.fakes.control("engine", "script", { method: "GET", path: "/agent/events", status: 503, times: 1, body: { error: { code: "starting", message: "starting" } } });
    await bed.fakes.control("engine", "drop", {});
    await expect.poll(pills).toContain("连接中断，重连中…");
    await saveScreenshot(page, "session-page-reconnecting");
    await expect.poll(pills, { timeout: 20_000 }).not.toContain("连接中断");
    await page.close();
  });

  it("shows the friends view for a friend- id and nothing for a session received from another owner", async () => {
    const page = await openHarness();
    await mountAt(page, "/session/friend-alice");
    await expect.poll(() => page.locator("[data-seam=FriendsConversationView]").count()).toBe(1);
    expect(await page.getByTestId("session-transcript").count()).toBe(0);

    const id = await page.evaluate((workspace) => window.__harness.conversation.createSession({ workspace }).then((s) => s.id), WORKSPACE);
    await page.evaluate(() => void window.__harness.conversation.seam("reception")!.fill({ isOwnReception: () => false, ReceptionStatus: () => null }));
    await mountAt(page, `/session/${id}`);
    await expect.poll(() => page.getByTestId("session-page").count()).toBe(1);
    expect(await page.getByTestId("session-page").evaluate((element) => element.children.length)).toBe(0);
    await page.close();
  });
});

describe("subagent view", () => {
  it("leases the parent, holds the subagent live with one lease, reloads on its end and releases on leave", async () => {
    const page = await openHarness();
    const id = await finishedSession(page, "subagent");
    await mountAt(page, `/session/${id}/sub/sub_1`);
    await expect.poll(() => page.getByTestId("subagent-view").textContent()).toContain("校验逻辑正确，建议补充空值测试。");
    expect(await page.getByTestId("subagent-header").textContent()).toContain("子代理 · 只读");
    const holdOf = async () => (await engineRequests()).find((line) => line.startsWith(`PUT /agent/sessions/${id}/subagent-live/`));
    await expect.poll(holdOf).toBeTruthy();
    const lease = await holdOf();
    await saveScreenshot(page, "subagent-view-dark");

    const pages = async () => (await engineRequests()).filter((line) => line === `GET /agent/sessions/${id}/subagents/sub_1/messages`).length;
    const before = await pages();
    await bed.fakes.control("engine", "push", { event: "message", data: { type: "subagent.end", sessionId: id, workspace: WORKSPACE, ts: Date.now(), data: { subagentId: "sub_1", status: "completed", summary: "完成" } } });
    await expect.poll(pages).toBe(before + 1);

    await page.evaluate(() => window.__harness.sessionPage.navigate("/"));
    await expect.poll(engineRequests).toContain(lease!.replace("PUT", "DELETE"));
    await page.close();
  });

  it("a nested view (id with __) takes no lease and holds nothing live", async () => {
    const page = await openHarness();
    const id = await finishedSession(page, "subagent");
    const nested = `${id}__sub_1`;
    const logged = (await engineRequests()).length;
    await mountAt(page, `/session/${nested}/sub/sub_1.a`);
    await expect.poll(() => page.getByTestId("subagent-empty").textContent()).toContain("暂无完整消息记录");
    await expect.poll(engineRequests).toContain(`GET /agent/sessions/${nested}/subagents/sub_1.a/messages`);
    const seen = (await engineRequests()).slice(logged);
    expect(seen.filter((line) => line.includes("subagent-live"))).toEqual([]);
    expect(seen.filter((line) => line === `GET /agent/sessions/${nested}` || line.startsWith(`GET /agent/sessions/${nested}/messages`))).toEqual([]);
    expect(seen.filter((line) => line.includes("/init") && line.includes(nested))).toEqual([]);
    await page.close();
  });
});
