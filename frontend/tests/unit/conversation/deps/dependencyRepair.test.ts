// AI repair against the fake engine over HTTP, through the window's real prompt submission: one
// repair at a time, the retry into the same session with the same request id, the engine's 409
// codes, the missing model, and copying the prompt or the core diagnostic's steps.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { agentApi } from "../../../../src/foundation/engine";
import { createDependencyRepair, type HomeSelectionSnapshot } from "../../../../src/conversation/deps/dependencyRepair";
import { createDependencyStore } from "../../../../src/conversation/deps/dependencyStore";
import { copyToast, repairToast } from "../../../../src/conversation/deps/repairFeedback";
import { promptSubmission, resetPromptSubmission, submitPrompt } from "../../../../src/conversation/submission/promptSubmission";
import { createManualClock } from "../../../support/manualClock";
import { useFakeEngineRuntime } from "../../support/fakeEngineRuntime";

const runtime = useFakeEngineRuntime();
const MODEL = { providerId: "zuvi", modelId: "glm-5" };
const DEP = "memory-runtime";
const script = (body: unknown) => runtime.fakes.control("engine", "script", body);
const requests = async (method: string, pathEnd: string) =>
  (await runtime.fakes.requests("engine")).filter((r) => r.method === method && r.path.endsWith(pathEnd));

function repairFlow(options: { selection?: Partial<HomeSelectionSnapshot>; copy?: (text: string) => Promise<boolean> } = {}) {
  const store = createDependencyStore({ fetchReport: () => agentApi.deps!(), retry: (id) => agentApi.retryDep!(id, {}), onDepsChanged: () => {}, ...createManualClock() });
  const opened: string[] = [];
  const copied: string[] = [];
  const flow = createDependencyRepair({
    store,
    fetchRepairPrompt: (id) => agentApi.repairDepPrompt!(id),
    submission: promptSubmission,
    submitPrompt,
    resetSubmission: resetPromptSubmission,
    captureSelection: () => ({ workspace: "/work/记忆", model: MODEL, thinkingLevel: "medium", ...options.selection }),
    openSession: (id) => opened.push(id),
    copy: options.copy ?? (async (text) => (copied.push(text), true)),
  });
  return { store, flow, opened, copied };
}

beforeEach(() => resetPromptSubmission());

describe("runDependencyRepair", () => {
  it("starts one submission for two quick clicks; the second reports busy", async () => {
    const { flow, opened } = repairFlow();
    const [first, second] = await Promise.all([flow.runDependencyRepair(DEP), flow.runDependencyRepair(DEP)]);
    expect(second).toEqual({ kind: "busy" });
    expect(repairToast(second)).toEqual({ level: "info", text: "已有消息正在交接，请完成后重试" });
    expect(first).toEqual({ kind: "submitted", sessionId: expect.stringMatching(/^ses-/) });
    expect(opened).toEqual([(first as { sessionId: string }).sessionId]);
    expect(await requests("POST", "/agent/sessions")).toHaveLength(1);
    const [create] = await requests("POST", "/agent/sessions");
    expect(create!.body).toMatchObject({ purpose: "memory-repair", model: MODEL });
    expect(promptSubmission().status).toBe("idle");
    // Submitted already with the same prompt: opens that session, sends nothing.
    expect(await flow.runDependencyRepair(DEP)).toEqual(first);
    expect(await requests("POST", "/prompt")).toHaveLength(1);
  });

  it("reruns a failed submission into the same session with the same request id", async () => {
    const { id } = (await runtime.fakes.control("engine", "sessions", { workspace: "/work/记忆" })) as { id: string };
    await script({ method: "POST", path: "/agent/sessions", body: { id }, times: 1 });
    await runtime.fakes.control("engine", "prompt-failures", { sessionId: id, failures: [{ status: 503, code: "engine_busy", message: "引擎忙" }] });
    const { flow, opened } = repairFlow();
    const failed = await flow.runDependencyRepair(DEP);
    expect(failed).toEqual({ kind: "failed", error: "引擎忙", text: "请修复本地记忆组件", sessionId: id });
    expect(repairToast(failed)).toEqual({ level: "error", text: "修复消息尚未确认，提示词已保留，可重试或复制：引擎忙", sessionId: id });
    expect(flow.dependencyRepairSession(DEP)).toBe(id);
    expect(flow.reopenDependencyRepair(DEP)).toBe(true);

    expect(await flow.runDependencyRepair(DEP)).toEqual({ kind: "submitted", sessionId: id });
    const prompts = await requests("POST", `/agent/sessions/${id}/prompt`);
    expect(prompts).toHaveLength(2);
    expect((prompts[1]!.body as { clientRequestId: string }).clientRequestId).toBe((prompts[0]!.body as { clientRequestId: string }).clientRequestId);
    expect(await requests("POST", "/agent/sessions")).toHaveLength(1);
    expect(opened).toEqual([id, id]);
  });

  it("refuses while another message is being handed over", async () => {
    await script({ method: "POST", path: "/agent/sessions", status: 503, body: { error: { code: "engine_busy", message: "忙" } }, times: 1 });
    await submitPrompt({ text: "别的消息", attachments: [], model: MODEL, thinkingLevel: "off", workspace: null }, { ownerKey: null });
    const { flow } = repairFlow();
    expect(await flow.runDependencyRepair(DEP)).toEqual({ kind: "busy" });
    expect(await requests("GET", "/repair-prompt")).toHaveLength(0);
  });

  it.each([
    ["deps.not_applicable", { kind: "not_applicable" }, "已切换至 Hindsight 云端记忆，本地记忆组件无需修复"],
    ["deps.failure_changed", { kind: "state_changed" }, "依赖状态已变化，已刷新"],
    ["deps.in_progress", { kind: "state_changed" }, "依赖状态已变化，已刷新"],
  ])("answers a 409 %s and reloads the report", async (code, outcome, text) => {
    await script({ method: "GET", path: `/agent/deps/${DEP}/repair-prompt`, status: 409, body: { error: { code, message: code } }, times: 1 });
    const { flow } = repairFlow();
    const answer = await flow.runDependencyRepair(DEP);
    expect(answer).toEqual(outcome);
    expect(repairToast(answer)?.text).toBe(text);
    expect(await requests("GET", "/agent/deps")).toHaveLength(1);
  });

  it("fails with repair.no_model without a model, and reports a prompt that cannot be fetched", async () => {
    const { flow } = repairFlow({ selection: { model: null } });
    const noModel = await flow.runDependencyRepair(DEP);
    expect(noModel).toMatchObject({ kind: "failed", error: "repair.no_model" });
    expect(repairToast(noModel)?.text).toBe("请先选择可用模型；也可以复制修复提示词");
    expect(await requests("POST", "/agent/sessions")).toHaveLength(0);

    await script({ method: "GET", path: `/agent/deps/other/repair-prompt`, status: 500, body: { error: { code: "boom", message: "坏了" } }, times: 1 });
    const fetchFailed = await flow.runDependencyRepair("other");
    expect(repairToast(fetchFailed)?.text).toBe("未能获取修复提示词，请重试：坏了");
  });
});

describe("copyDependencyRepairPrompt", () => {
  it("copies the fetched prompt, the core diagnostic's steps without an id, and reports a failed copy", async () => {
    await runtime.fakes.control("engine", "deps", { reports: [{ items: [], coreDiagnostic: { message: "运行环境损坏", copyText: "1. 重新安装 Zuvi" }, defenderReceipts: [] }] });
    const { store, flow, copied } = repairFlow();
    store.startDependencyStore();
    await vi.waitFor(() => expect(store.coreDiagnostic()).not.toBeNull());
    expect(copyToast(await flow.copyDependencyRepairPrompt(DEP))).toEqual({ level: "success", text: "提示词已复制" });
    expect(await flow.copyDependencyRepairPrompt()).toBe("copied");
    expect(copied).toEqual(["请修复本地记忆组件", "1. 重新安装 Zuvi"]);

    const failing = repairFlow({ copy: async () => false });
    expect(copyToast(await failing.flow.copyDependencyRepairPrompt(DEP)).text).toBe("复制失败，请重试");
    expect(copyToast(await failing.flow.copyDependencyRepairPrompt()).text).toBe("未能获取修复提示词，请重试");
  });

  it("reloads on a 409 and shows the not-applicable info", async () => {
    await script({ method: "GET", path: `/agent/deps/${DEP}/repair-prompt`, status: 409, body: { error: { code: "deps.not_applicable", message: "n/a" } }, times: 1 });
    const { flow, copied } = repairFlow();
    expect(await flow.copyDependencyRepairPrompt(DEP)).toBe("not_applicable");
    expect(copied).toEqual([]);
    expect(await requests("GET", "/agent/deps")).toHaveLength(1);
  });
});
