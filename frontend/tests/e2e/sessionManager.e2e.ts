// The session manager in a real browser: a leased store follows a scripted turn through stream
// faults of the fake engine, and the supervision repairs what the faults cost.
import { describe, expect, it } from "vitest";
import {
  expandEngineScript,
  expandedEvents,
} from "../../../tests/fixtures/fake-services/engine-scripts/expandEngineScript.mjs";
import { SCRIPT_ANSWERS } from "../unit/conversation/scriptAnswers";
import { projectEvents } from "../unit/conversation/sessionStoreSupport";
import { presetFakeShell, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "harness", services: ["engine", "daemon"] });
const prompt = { text: "修一下登录页" };
type Page = Awaited<ReturnType<typeof bed.newPage>>;
type Session = { id: string; workspace: string };

/**
 * A page whose leased inspector watches a new session bound to `script`, loaded and connected,
 * with every connection state the hub reports recorded; then the first prompt starts the turn.
 */
async function watchedTurn(script: string): Promise<{ page: Page; session: Session }> {
  const page = await bed.newPage();
  await presetFakeShell(page, bed.serviceShellAnswers());
  await bed.openHarness(page);
  const session = await page.evaluate(async ({ urls, script, prompt }) => {
    const { conversation, engine, sessionStore } = window.__harness;
    await conversation.pointAtFakes(urls);
    const created = await conversation.createSession({ workspace: "/work/登录页", script });
    const states: string[] = [];
    (window as unknown as { hubStates: string[] }).hubStates = states;
    engine.onAgentEventHubState((state) => void states.push(state));
    const { store } = sessionStore.mountStoreInspector({ sessionId: created.id, workspace: created.workspace });
    // Live events count once the first history page has settled the store's mode.
    await new Promise<void>((resolve) => {
      const check = () => (engine.agentEventHubState() === "open" && !store.loadingInitial() && !store.internals.state.preferView ? resolve() : setTimeout(check, 10));
      check();
    });
    await engine.agentApi.prompt!(created.id, prompt);
    return created;
  }, { urls: bed.serviceUrls() as { engineUrl: string }, script, prompt });
  return { page, session };
}

const readProjection = async (page: Page) => JSON.parse((await page.getByTestId("store-projection").textContent()) ?? "null");
const expectedProjection = (script: string, session: Session) =>
  projectEvents(session.id, expandedEvents(expandEngineScript(script, { sessionId: session.id, workspace: session.workspace, prompt, answer: SCRIPT_ANSWERS })));
const scriptState = (page: Page, session: Session) =>
  page.evaluate((id) => window.__harness.conversation.scriptState(id), session.id) as Promise<{ running: boolean; paused: boolean; waiting: { for: string } | null }>;
const hubStates = (page: Page) => page.evaluate(() => (window as unknown as { hubStates: string[] }).hubStates.slice());

describe("session manager supervision", () => {
  it("repairs a turn whose stream skipped an event and dropped, through the gap syncs", async () => {
    const { page, session } = await watchedTurn("turn-faults");
    await expect.poll(async () => (await scriptState(page, session)).paused).toBe(true);
    // The drop: the hub reconnects; the event behind the hole in seq never reaches the page live.
    await expect.poll(async () => (await hubStates(page)).join(" ")).toMatch(/reconnecting( connecting)? open$/);
    await page.evaluate((id) => window.__harness.conversation.resume(id), session.id);
    const expected = expectedProjection("turn-faults", session);
    await expect.poll(() => readProjection(page)).toEqual(expected);
    expect(expected.timeline.map((entry) => ("message" in entry ? entry.message : entry.kind))).toEqual(["msg_user_1", "msg_asst_1"]);
    const requests = await bed.fakes.requests("engine");
    expect(requests.some((request) => request.path === `/agent/sessions/${session.id}/messages`)).toBe(true);
    await page.close();
  });

  it("recovers the transcript when the engine restarts with a new boot in the middle of a turn", async () => {
    const { page, session } = await watchedTurn("turn-basic");
    await expect.poll(async () => (await scriptState(page, session)).waiting?.for).toBe("permission");
    await expect.poll(async () => (await readProjection(page)).timeline).toContainEqual({ marker: "mp_perm_1", kind: "permission" });
    const before = (await hubStates(page)).length;
    await page.evaluate(() => window.__harness.conversation.fault("restart"));
    await expect.poll(async () => (await hubStates(page)).slice(before).at(-1)).toBe("open");
    // The rest of the turn is told once the new boot's stream is live: an event pushed on it
    // must reach the store first (events during the resync itself only come back by sync).
    await expect
      .poll(async () => {
        await bed.fakes.control("engine", "push", { event: "message", data: { type: "stats.updated", sessionId: session.id, workspace: session.workspace, data: { probe: true } } });
        return page.evaluate(() => JSON.stringify(window.__harness.sessionStore.currentStoreInspector()!.store.stats()));
      })
      .toBe(JSON.stringify({ probe: true }));
    await page.evaluate(() => window.__harness.engine.agentApi.answerPermission!("perm_1", "allow"));
    await expect.poll(async () => (await readProjection(page)).timeline).toContainEqual({ marker: "mq_q_1", kind: "question" });
    await page.evaluate(() => window.__harness.engine.agentApi.answerQuestion!("q_1", [["手机验证码"]]));
    await expect.poll(() => readProjection(page)).toEqual(expectedProjection("turn-basic", session));
    await page.close();
  });
});
