// The timer scheduler against the fake daemon and engine: two runs at a time and the wait
// queue, catch-up after a long absence, back-off and switching off, taken slots, model
// fallback, runs of deleted timers, and the leader lease between windows.
import { describe, expect, it } from "vitest";
import { buildTimerSystemPrompt, slotIdFor } from "../../../src/apps/timers/timerRules";
import { LEADER_KEY } from "../../../src/apps/timers/lease";
import { until } from "../../support/manualClock";
import { useTimerBed } from "./timerFixture";

const bed = useTimerBed();
const MINUTE = 60_000;

const promptBodies = async () =>
  (await bed.engineLog("POST", /^\/agent\/sessions\/[^/]+\/prompt$/)).map((request) => request.body as { text: string; clientRequestId: string });
const reports = async (timerId: string) =>
  (await bed.daemonLog("POST", new RegExp(`^/timers/${timerId}/report$`))).map((request) => request.body as Record<string, unknown>);

describe("timer runs", () => {
  it.each([
    ["still due", false, true],
    ["moved on meanwhile", true, false],
  ])("runs two due timers at once and starts the queued third when one finishes if it is %s", async (_case, moveOn, starts) => {
    await bed.seed([{ id: "ta" }, { id: "tb" }, { id: "tc" }]);
    const window = await bed.started();
    expect(window.runningSlots().size).toBe(0); // the first tick starts nothing by itself
    await bed.nextTick();
    const first = await bed.runningSession(window, "ta");
    await bed.runningSession(window, "tb");
    expect(window.waitQueue().map((entry) => entry.timerId)).toEqual(["tc"]);
    expect(bed.toastKeys()).toEqual(["timer.toast.fired", "timer.toast.fired", "timer.toast.queued"]);
    expect(bed.toasts[2]!.text).toContain('"name":"定时 tc"');

    if (moveOn) await bed.alter("tc", { nextFireAt: bed.clock.now() + 3_600_000 });
    await bed.idle(first);
    await until(() => ![...window.runningSlots().values()].some((slot) => slot.timerId === "ta") && window.waitQueue().length === 0);
    if (starts) await bed.runningSession(window, "tc");
    await until(() => bed.toastKeys().includes("timer.toast.done"));
    expect(window.waitQueue()).toEqual([]);
    expect([...window.runningSlots().values()].map((slot) => slot.timerId).sort()).toEqual(starts ? ["tb", "tc"] : ["tb"]);

    const prompts = await promptBodies();
    expect(prompts).toHaveLength(starts ? 3 : 2);
    for (const prompt of prompts) {
      const id = /timer_(t[abc])_/.exec(prompt.clientRequestId)![1]!;
      expect(prompt.text).toBe(`${buildTimerSystemPrompt(id, `定时 ${id}`)}整理 ${id} 的日报`);
      expect(prompt.text).toMatch(/。\n\n整理/);
    }
    const [created] = await bed.engineLog("POST", /^\/agent\/sessions$/);
    expect(created!.body).toMatchObject({ title: "⏰ 定时 ta", model: { providerId: "vuzadi", modelId: "zv-fast" }, thinkingLevel: "high" });
    const [labels] = await bed.engineLog("PATCH", new RegExp(`^/agent/sessions/${first}$`));
    expect(labels!.body).toEqual({ labels: ["timer:ta", "headless"] });
    const done = (await reports("ta")).at(-1)!;
    expect(done).toMatchObject({ status: "completed", source: "auto", sessionId: first });
    expect(window.sessionCard(first)).toMatchObject({ timerId: "ta", name: "定时 ta", scheduleText: "每 24 小时", runNumber: 1 });
  });

  it("offers timers missed for a day for catch-up, starts none, and reports a skipped one", async () => {
    const dayAgo = bed.clock.now() - 24 * 3_600_000;
    await bed.seed([{ id: "ta", nextFireAt: dayAgo }, { id: "tb", nextFireAt: dayAgo + MINUTE }]);
    const window = await bed.started();
    expect(window.catchupQueue().map((timer) => timer.id)).toEqual(["ta", "tb"]);
    await bed.nextTick();
    expect(await bed.engineLog("POST", /^\/agent\/sessions$/)).toEqual([]);

    await window.catchupSkip("ta");
    expect(await reports("ta")).toEqual([{ slotId: slotIdFor("ta", dayAgo), status: "skipped", source: "catchup", firedAt: dayAgo }]);
    await window.catchupRun("tb");
    const session = await bed.runningSession(window, "tb");
    expect(window.catchupQueue()).toEqual([]);
    expect((await reports("tb"))[0]).toMatchObject({ slotId: slotIdFor("tb", dayAgo + MINUTE), status: "running", source: "catchup", sessionId: session });
    expect(bed.toastKeys()).toEqual(["timer.toast.catchup"]);
  });

  describe("back-off", () => {
    // These windows tick only when told, so a wait lets no tick start the timer early.
    const failuresOf = async () => {
      const window = await bed.started(undefined, { manualTicks: true });
      let runs = 0;
      /** Waits, makes the timer due (a fresh fire time, so a fresh slot), ticks, and ends the
       * run that tick starts with `reason`. */
      const runOnce = async (wait: number, reason: "error" | "completed") => {
        await bed.clock.advance(wait);
        runs += 1;
        await bed.alter("ta", { nextFireAt: bed.clock.now() - 1_000 - runs });
        await window.tick();
        const session = await bed.runningSession(window, "ta");
        const outcomes = () => bed.toastKeys().filter((key) => key === "timer.toast.failed" || key === "timer.toast.done").length;
        const before = outcomes();
        await bed.idle(session, reason, reason === "error" ? "模型出错" : undefined);
        await until(() => outcomes() > before); // the run's toast comes once it is reported
      };
      return { window, runOnce };
    };
    // Moving the clock by an hour fires the 5 s lease heartbeat 720 times, each with a pause for
    // I/O: these tests get more time than the default.
    const LONG = 30_000;
    const sessionsCreated = async () => (await bed.engineLog("POST", /^\/agent\/sessions$/)).length;

    it("waits 20 minutes after the third failure in a row and switches the timer off at the fifth", async () => {
      await bed.seed([{ id: "ta" }]);
      const { window, runOnce } = await failuresOf();
      await runOnce(0, "error");
      await runOnce(5 * MINUTE, "error");
      await runOnce(10 * MINUTE, "error");
      expect(bed.toasts.at(-1)).toMatchObject({ level: "error", text: 'timer.toast.failed {"name":"定时 ta","reason":"模型出错"}' });
      await bed.clock.advance(20 * MINUTE - 1_000);
      await bed.alter("ta", { nextFireAt: bed.clock.now() - 1_000 });
      await window.tick();
      expect(await sessionsCreated()).toBe(3);
      await runOnce(1_000, "error");
      expect(await bed.daemonLog("PATCH", /^\/timers\/ta$/)).toEqual([]);
      await runOnce(40 * MINUTE, "error");

      await until(() => bed.toastKeys().includes("timer.toast.autoDisabled"));
      expect(bed.toasts.at(-1)!.text).toBe('timer.toast.autoDisabled {"name":"定时 ta","count":5}');
      const patches = await bed.daemonLog("PATCH", /^\/timers\/ta$/);
      expect(patches.map((request) => request.body)).toEqual([{ enabled: false }]);
      expect(window.timers()[0]!.enabled).toBe(false);
    }, LONG);

    it("counts failures afresh after a completed run", async () => {
      await bed.seed([{ id: "ta" }]);
      const { window, runOnce } = await failuresOf();
      await runOnce(0, "error");
      await runOnce(5 * MINUTE, "error");
      await runOnce(10 * MINUTE, "completed");
      await runOnce(0, "error");
      // One failure since the completed run waits 5 minutes; three in a row would wait 20.
      await bed.clock.advance(5 * MINUTE);
      await bed.alter("ta", { nextFireAt: bed.clock.now() - 1_000 });
      await window.tick();
      await bed.runningSession(window, "ta");
      expect(await sessionsCreated()).toBe(5);
    }, LONG);
  });

  it("deletes the new session and sends no prompt when another window already reported the slot", async () => {
    const fireAt = bed.clock.now() - 1_000;
    await bed.seed([{ id: "ta", nextFireAt: fireAt }], { ta: [{ id: "r1", slotId: slotIdFor("ta", fireAt), status: "running", firedAt: fireAt }] });
    const window = await bed.started();
    await bed.nextTick();
    await until(async () => (await bed.engineLog("DELETE", /^\/agent\/sessions\//)).length === 1);
    const [created] = await bed.engineLog("POST", /^\/agent\/sessions$/);
    expect(created).toBeDefined();
    expect(await promptBodies()).toEqual([]);
    expect(window.runningSlots().size).toBe(0);
    expect(window.pendingReportCount()).toBe(0);
  });

  it.each([
    ["no longer offered", { providerId: "gone", modelId: "old-model" }, "model_fallback"],
    ["offered", { providerId: "openai", modelId: "gpt-x" }, undefined],
  ])("runs a timer whose model is %s", async (_case, model, warning) => {
    await bed.seed([{ id: "ta", payload: { workspace: "/work/demo", thinkingLevel: "low", prompt: "汇总", ...model } }]);
    const window = await bed.started();
    await bed.nextTick();
    await bed.runningSession(window, "ta");
    const [created] = await bed.engineLog("POST", /^\/agent\/sessions$/);
    const body = created!.body as Record<string, unknown>;
    if (warning) expect(body.model).toBeUndefined();
    else expect(body.model).toEqual(model);
    expect((await reports("ta"))[0]!.warning).toBe(warning);
    expect(bed.warnings).toEqual([]); // the daemon kept the warning
  });

  it("frees the slot of a deleted timer's run on the next tick and does not send its refused report again", async () => {
    await bed.seed([{ id: "ta" }]);
    const window = await bed.started();
    await bed.nextTick();
    await bed.runningSession(window, "ta");
    await bed.api.remove("ta"); // its session went idle unseen meanwhile
    await bed.nextTick();
    expect(window.runningSlots().size).toBe(0);
    await bed.nextTick();
    const finals = (await bed.daemonLog("POST", /^\/timers\/ta\/report$/)).filter((request) => (request.body as { status: string }).status !== "running");
    expect(finals).toHaveLength(1);
    expect(window.pendingReportCount()).toBe(0);
  });

  it("keeps a report the daemon could not take and sends it at the next tick", async () => {
    await bed.seed([{ id: "ta" }]);
    const window = await bed.started();
    await bed.nextTick();
    const session = await bed.runningSession(window, "ta");
    await bed.fakes().control("daemon", "script", { method: "POST", path: "/timers/ta/report", status: 503, body: { error: "busy" }, times: 1 });
    await bed.idle(session);
    await until(() => window.runningSlots().size === 0);
    expect(window.pendingReportCount()).toBe(1);
    await bed.nextTick();
    expect(window.pendingReportCount()).toBe(0);
    expect((await bed.runsOf("ta")).map((run) => run.status)).toEqual(["completed"]);
  });
});

describe("timer leader lease", () => {
  const owner = () => (JSON.parse(bed.storage.getItem(LEADER_KEY) ?? "null") as { owner: string } | null)?.owner;

  it("lets one window lead; a stale lease is taken over after 15 s, a released one at once", async () => {
    bed.storage.setItem(LEADER_KEY, JSON.stringify({ owner: "closed-window", ts: bed.clock.now() }));
    const second = await bed.started("second");
    expect(second.isLeader()).toBe(false);
    await bed.clock.advance(15_000);
    expect(owner()).toBe("closed-window");
    await bed.clock.advance(5_000);
    expect([second.isLeader(), owner()]).toEqual([true, "second"]);

    const third = await bed.started("third");
    expect(third.isLeader()).toBe(false);
    second.stop();
    expect(owner()).toBeUndefined();
    await third.tick(); // what the storage event of the released lease asks for
    expect([third.isLeader(), owner()]).toEqual([true, "third"]);
  });

  it("keeps the leader's key when a follower stops, so a later window stays a follower", async () => {
    const leader = await bed.started("leader");
    const follower = await bed.started("follower");
    follower.stop();
    expect(owner()).toBe("leader");
    const late = await bed.started("late");
    expect([leader.isLeader(), late.isLeader()]).toEqual([true, false]);
  });

  it("lets only the leader run timers", async () => {
    await bed.seed([{ id: "ta" }]);
    const leader = await bed.started("leader");
    const follower = await bed.started("follower");
    await bed.nextTick();
    await bed.runningSession(leader, "ta");
    await until(() => follower.timers().length === 1);
    expect(follower.runningSlots().size).toBe(0);
    expect(await bed.engineLog("POST", /^\/agent\/sessions$/)).toHaveLength(1);
  });
});

describe("daemon timer client", () => {
  it("creates, lists, patches and deletes timers, and reports a refusal with its status", async () => {
    const { timer } = await bed.api.create({ name: "日报", schedule: { kind: "interval", every: "1h" }, payload: { prompt: "写日报" } });
    expect((await bed.api.list(true)).timers.map((listed) => listed.id)).toEqual([timer.id]);
    expect((await bed.api.list(false)).timers).toEqual([]);
    await bed.api.patch(timer.id, { enabled: false });
    expect(await bed.api.remove(timer.id)).toBeUndefined(); // 204: nothing to read

    await bed.fakes().control("daemon", "script", { method: "GET", path: "/timers", status: 500, body: "x".repeat(300), times: 1 });
    const failure = await bed.api.list().catch((error: unknown) => error);
    expect(failure).toMatchObject({ name: "TimersApiError", status: 500, message: `daemon GET /timers → HTTP 500: ${"x".repeat(160)}` });
    const taken = await bed.api.report("missing", { slotId: "missing:1", status: "running", source: "auto", firedAt: 1 }).catch((error: unknown) => error);
    expect(taken).toMatchObject({ status: 404 });
  });
});
