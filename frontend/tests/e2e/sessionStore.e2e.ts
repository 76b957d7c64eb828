// The session store in a real browser, fed by the fake engine's scripted turn through the
// window's event hub: the harness inspector must show the projection Vitest computes for the
// same script.
import { describe, expect, it } from "vitest";
import {
  expandEngineScript,
  expandedEvents,
} from "../../../tests/fixtures/fake-services/engine-scripts/expandEngineScript.mjs";
import { SCRIPT_ANSWERS } from "../unit/conversation/scriptAnswers";
import { projectEvents, projectionAsHistory } from "../unit/conversation/sessionStoreSupport";
import { presetFakeShell, saveScreenshot, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "harness", services: ["engine", "daemon"] });
const prompt = { text: "修一下登录页" };
type Page = Awaited<ReturnType<typeof bed.newPage>>;
type Session = { id: string; workspace: string };

// A harness page whose fake engine has a session playing `script` unpaced, before any store
// looks at it.
async function pageWithScriptedSession(script: string, view = false): Promise<{ page: Page; session: Session }> {
  const page = await bed.newPage();
  await presetFakeShell(page, bed.serviceShellAnswers());
  await bed.openHarness(page);
  const session = await page.evaluate(async ({ urls, prompt, script, view }) => {
    const { conversation } = window.__harness;
    await conversation.pointAtFakes(urls);
    const created = await conversation.createSession({ workspace: "/work/登录页", script, ...(view ? { view: true } : {}) });
    await conversation.runScript(created.id, script, { prompt, pace: false });
    return created;
  }, { urls: bed.serviceUrls() as { engineUrl: string }, prompt, script, view });
  return { page, session };
}

const mountLoadedInspector = (page: Page, session: Session) =>
  page.evaluate((target) => void window.__harness.sessionStore.mountStoreInspector({ ...target, load: true }), {
    sessionId: session.id,
    workspace: session.workspace,
  });

const readProjection = async (page: Page) => JSON.parse((await page.getByTestId("store-projection").textContent()) ?? "null");

const expectedProjection = (script: string, session: Session) =>
  projectEvents(session.id, expandedEvents(expandEngineScript(script, { sessionId: session.id, workspace: session.workspace, prompt, answer: SCRIPT_ANSWERS })));

describe("session store inspector", () => {
  it("shows the projection of turn-basic streamed by the fake engine", async () => {
    const page = await bed.newPage();
    await presetFakeShell(page, bed.serviceShellAnswers());
    await bed.openHarness(page);
    const session = await page.evaluate(async (urls) => {
      const { conversation, engine, sessionStore } = window.__harness;
      await conversation.pointAtFakes(urls);
      const created = await conversation.createSession({ workspace: "/work/登录页", script: "turn-basic" });
      sessionStore.mountStoreInspector({ sessionId: created.id, workspace: created.workspace });
      await new Promise<void>((resolve) => {
        const stop = engine.onAgentEventHubState((state) => state === "open" && (stop(), resolve()));
        if (engine.agentEventHubState() === "open") resolve();
      });
      await engine.agentApi.prompt!(created.id, { text: "修一下登录页" });
      return created;
    }, bed.serviceUrls() as { engineUrl: string });
    const projection = () => readProjection(page);

    await expect.poll(async () => (await projection()).timeline).toContainEqual({ marker: "mp_perm_1", kind: "permission" });
    await page.evaluate(() => window.__harness.engine.agentApi.answerPermission!("perm_1", "allow"));
    await expect.poll(async () => (await projection()).timeline).toContainEqual({ marker: "mq_q_1", kind: "question" });
    await page.evaluate(() => window.__harness.engine.agentApi.answerQuestion!("q_1", [["手机验证码"]]));

    const expected = expectedProjection("turn-basic", session);
    await expect.poll(projection).toEqual(expected);
    expect(expected.busy).toBe(false);
    await saveScreenshot(page, "session-store-inspector");
    await page.close();
  });

  it("shows, after the initial load, the projection of turn-basic that ended before the page opened, as history tells it", async () => {
    const { page, session } = await pageWithScriptedSession("turn-basic");
    const state = () => page.evaluate((id) => window.__harness.conversation.scriptState(id), session.id) as Promise<{ running: boolean; waiting: { for: string } | null; error: string | null }>;
    // The turn's waits answered as a client elsewhere would, before any store looks at it.
    await expect.poll(async () => (await state()).waiting?.for).toBe("permission");
    await page.evaluate(() => window.__harness.engine.agentApi.answerPermission!("perm_1", "allow"));
    await expect.poll(async () => (await state()).waiting?.for).toBe("question");
    await page.evaluate(() => window.__harness.engine.agentApi.answerQuestion!("q_1", [["手机验证码"]]));
    await expect.poll(state).toMatchObject({ running: false, error: null });
    await mountLoadedInspector(page, session);
    // History keeps the messages, tools and listed markers; the question answered during the
    // turn is no longer pending, so no replay brings its marker back.
    const expected = projectionAsHistory(expectedProjection("turn-basic", session));
    await expect.poll(async () => projectionAsHistory(await readProjection(page))).toEqual(expected);
    expect(expected.timeline.map((entry) => ("message" in entry ? entry.message : entry.kind))).toEqual(["msg_user_1", "msg_asst_1", "msg_asst_2"]);
    expect(expected.tools).toEqual({ call_ask_1: "success", call_edit_1: "success" });
    await saveScreenshot(page, "session-store-loaded-after-turn");
    await page.close();
  });

  it("shows, after the initial load, the projection of a view-mode turn that ended before the page opened", async () => {
    const { page, session } = await pageWithScriptedSession("turn-view", true);
    await expect
      .poll(() => page.evaluate((id) => window.__harness.conversation.scriptState(id), session.id))
      .toMatchObject({ running: false, error: null });
    await mountLoadedInspector(page, session);
    const expected = expectedProjection("turn-view", session);
    await expect.poll(() => readProjection(page)).toEqual(expected);
    expect(expected.timeline).toHaveLength(2);
    await page.close();
  });

  it("opened while its turn waits at the permission, shows the permission and then streams the rest", async () => {
    const { page, session } = await pageWithScriptedSession("turn-basic");
    const waitingFor = async () =>
      ((await page.evaluate((id) => window.__harness.conversation.scriptState(id), session.id)) as { waiting: { for: string } | null }).waiting?.for;
    await expect.poll(waitingFor).toBe("permission");
    await mountLoadedInspector(page, session);
    const projection = () => readProjection(page);
    await expect.poll(async () => (await projection()).timeline).toContainEqual({ marker: "mp_perm_1", kind: "permission" });
    expect((await projection()).busy).toBe(true);
    await page.evaluate(() => window.__harness.engine.agentApi.answerPermission!("perm_1", "allow"));
    await expect.poll(async () => (await projection()).timeline).toContainEqual({ marker: "mq_q_1", kind: "question" });
    await page.evaluate(() => window.__harness.engine.agentApi.answerQuestion!("q_1", [["手机验证码"]]));
    await expect.poll(projection).toEqual(expectedProjection("turn-basic", session));
    await saveScreenshot(page, "session-store-loaded-at-permission");
    await page.close();
  });
});
