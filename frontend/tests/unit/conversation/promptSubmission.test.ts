// Handing a home prompt to a new session, against the fake engine over HTTP: one create and one
// prompt per request however often it is sent, refusals while another runs, the acceptance rule,
// retries into the same session with the same idempotency id, and the prepared-session pool.
import { beforeEach, describe, expect, it } from "vitest";
import { setAccessTokenSource } from "../../../src/foundation/engine";
import { dropAllPreparedSessions, preparePromptSession, preparedSessionKeys, type PreparedSessionTarget } from "../../../src/conversation/submission/preparedSessions";
import { promptSubmission, resetPromptSubmission, submitPrompt } from "../../../src/conversation/submission/promptSubmission";
import type { PromptRequest } from "../../../src/conversation/submission/types";
import type { LoggedRequest } from "../../support/fakeServices";
import { useFakeEngineRuntime } from "../support/fakeEngineRuntime";

const runtime = useFakeEngineRuntime();

const MODEL = { providerId: "zuvi", modelId: "glm-5" };
const OWNER = JSON.stringify(["d", "e", "a", "env|42"]);
const request = (text: string, extra: Partial<PromptRequest> = {}): PromptRequest => ({
  text,
  attachments: [],
  model: MODEL,
  thinkingLevel: "medium",
  workspace: "/work/登录页",
  ...extra,
});

const engineCalls = async (): Promise<LoggedRequest[]> =>
  (await runtime.fakes.requests("engine")).filter((r) => r.method !== "OPTIONS" && r.path.startsWith("/agent/sessions"));
const summary = async () =>
  (await engineCalls()).map((r) => `${r.method} ${r.path.replace(/ses-[a-z0-9]+/, "<id>")}${r.query.mode ? `?mode=${r.query.mode}` : ""}`);
const bodies = async (method: string, suffix: string) =>
  (await engineCalls()).filter((r) => r.method === method && r.path.endsWith(suffix)).map((r) => r.body as Record<string, unknown>);
const script = (body: unknown) => runtime.fakes.control("engine", "script", body);

beforeEach(() => {
  resetPromptSubmission();
  dropAllPreparedSessions();
});

describe("submitPrompt", () => {
  it("sends one create and one prompt for two sends of one request, and refuses another request meanwhile", async () => {
    const first = submitPrompt(request("修一下登录页"), { ownerKey: null });
    const second = submitPrompt(request("修一下登录页"), { ownerKey: null });
    expect(second).toBe(first);
    await expect(submitPrompt(request("别的事"), { ownerKey: null })).rejects.toThrow("submission.in_progress");
    const done = await first;
    expect(done).toMatchObject({ status: "ready", text: "修一下登录页", sessionId: expect.stringMatching(/^ses-/) });
    expect(await summary()).toEqual(["POST /agent/sessions", "POST /agent/sessions/<id>/prompt"]);
    const [create] = await bodies("POST", "/agent/sessions");
    const [prompt] = await bodies("POST", "/prompt");
    expect(create).toEqual({ model: MODEL, clientRequestId: done.clientRequestId });
    expect(prompt).toMatchObject({ text: "修一下登录页", clientRequestId: done.clientRequestId, model: MODEL, thinkingLevel: "medium" });
    expect(prompt).not.toHaveProperty("attachments");
    // Protected: a ready record refuses any send until it is handed over.
    await expect(submitPrompt(request("修一下登录页"), { ownerKey: null, protectExisting: true })).rejects.toThrow("submission.in_progress");
  });

  it.each([
    [{ status: "queued", queued: true, position: 0 }, "ready", undefined],
    [{ status: "queued" }, "error", "prompt.acceptance_unknown"],
    [{ status: "acceptance_unknown", execution: "confirmed" }, "error", "prompt.acceptance_unknown"],
    [{}, "ready", undefined],
  ])("takes the prompt answer %j as %s", async (answer, status, errorCode) => {
    await script({ method: "POST", path: "/agent/sessions", body: { id: "ses-scripted" }, times: 1 });
    await script({ method: "POST", path: "/agent/sessions/ses-scripted/prompt", body: answer, times: 1 });
    const done = await submitPrompt(request("排队的消息"), { ownerKey: null });
    expect(done.status).toBe(status);
    expect(done.errorCode).toBe(errorCode);
    expect(done.sessionId).toBe("ses-scripted"); // kept on failure too
  });

  it("retries a failed create with the same idempotency id", async () => {
    await script({ method: "POST", path: "/agent/sessions", status: 503, body: { error: { code: "engine_busy", message: "引擎忙" } }, times: 1 });
    const failed = await submitPrompt(request("再试一次"), { ownerKey: null });
    expect(failed).toMatchObject({ status: "error", error: "引擎忙", errorCode: "engine_busy" });
    expect(failed.sessionId).toBeUndefined();
    const done = await submitPrompt(request("再试一次"), { ownerKey: null });
    expect(done).toMatchObject({ status: "ready", clientRequestId: failed.clientRequestId, since: failed.since });
    expect((await bodies("POST", "/agent/sessions")).map((b) => b.clientRequestId)).toEqual([failed.clientRequestId, failed.clientRequestId]);
  });

  it("takes a prepared session, and after a failed prompt retries into it asking reconcile first", async () => {
    const sessionId = await preparePromptSession({ ownerKey: OWNER, workspace: "/work/登录页", model: MODEL, thinkingLevel: "medium" });
    await script({ method: "POST", path: `/agent/sessions/${sessionId}/prompt`, status: 500, body: { error: { code: "internal", message: "炸了" } }, times: 1 });
    const failed = await submitPrompt(request("修一下登录页"), { ownerKey: OWNER });
    expect(failed).toMatchObject({ status: "error", sessionId, errorCode: "internal", creationModel: MODEL, creationThinkingLevel: "medium" });
    expect(preparedSessionKeys()).toEqual([]);
    const done = await submitPrompt(request("修一下登录页"), { ownerKey: OWNER });
    expect(done).toMatchObject({ status: "ready", sessionId, clientRequestId: failed.clientRequestId });
    expect(await summary()).toEqual([
      "POST /agent/sessions", // prepared
      "POST /agent/sessions", // claimed by the send: the same session
      "POST /agent/sessions/<id>/prompt",
      "GET /agent/sessions/<id>/reconcile?mode=light",
      "POST /agent/sessions/<id>/prompt",
    ]);
    const creates = await bodies("POST", "/agent/sessions");
    expect(creates.map((b) => [b.clientRequestId, b.prepared])).toEqual([
      [failed.clientRequestId, true],
      [failed.clientRequestId, undefined],
    ]);
    expect(new Set((await bodies("POST", "/prompt")).map((b) => b.clientRequestId))).toEqual(new Set([failed.clientRequestId]));
  });

  it("takes a prepared entry once, and never for a request with a purpose", async () => {
    const target = { ownerKey: OWNER, workspace: "/work/登录页", model: MODEL, thinkingLevel: "medium" as const };
    const prepared = await preparePromptSession(target);
    const repair = await submitPrompt(request("修复记忆", { purpose: "memory-repair" }), { ownerKey: OWNER });
    expect(repair.sessionId).not.toBe(prepared);
    expect((await bodies("POST", "/agent/sessions")).at(-1)).toMatchObject({ purpose: "memory-repair" });
    expect(preparedSessionKeys()).toHaveLength(1);
    resetPromptSubmission();
    expect((await submitPrompt(request("一"), { ownerKey: OWNER })).sessionId).toBe(prepared);
    resetPromptSubmission();
    expect((await submitPrompt(request("一"), { ownerKey: OWNER })).sessionId).not.toBe(prepared);
  });
});

describe("prepared sessions", () => {
  it("aborts entries of another owner, of other settings in the same workspace, and all of them when the account changes", async () => {
    await runtime.fakes.control("engine", "config", { sessionCreateDelayMs: 20_000 });
    const target: PreparedSessionTarget = { ownerKey: OWNER, workspace: "/a", model: MODEL, thinkingLevel: "off" };
    const creates = async () => (await engineCalls()).filter((r) => r.method === "POST" && r.path === "/agent/sessions");
    const aborted = async () => (await creates()).map((r) => Boolean(r.aborted));
    const prepare = async (changes: Partial<PreparedSessionTarget>) => {
      const seen = (await creates()).length;
      preparePromptSession({ ...target, ...changes }).catch(() => undefined);
      await expect.poll(async () => (await creates()).length).toBe(seen + 1); // in flight at the engine
    };
    await prepare({});
    await prepare({ thinkingLevel: "high" }); // same owner and workspace, other settings: replaces the first
    await prepare({ workspace: "/b" });
    expect(preparePromptSession({ ...target, workspace: "/b" })).toBe(preparePromptSession({ ...target, workspace: "/b" }));
    await expect.poll(aborted).toEqual([true, false, false]);
    await prepare({ ownerKey: JSON.stringify(["d", "e", "a", "env|43"]), workspace: "/c" }); // another account: drops both
    await expect.poll(aborted).toEqual([true, true, true, false]);
    setAccessTokenSource(null); // signed out: the owner changed
    expect(preparedSessionKeys()).toEqual([]);
    await expect.poll(aborted).toEqual([true, true, true, true]);
    expect(promptSubmission().status).toBe("idle");
  });
});
