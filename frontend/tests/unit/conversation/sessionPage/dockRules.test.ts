// The status dock's and chips' rules: changes by turn, todo groups, the loop chip, fitting the
// row, the context meter's figures, the selectable thinking levels, optimistic changes and the
// next-action suggestion.
import { describe, expect, it, vi } from "vitest";
import { changesByTurn, compactedChipCount, loopChipText, queueStatusKey, todoGroups, todoItems } from "../../../../src/conversation/dock/dockModel";
import { createNextActions, parseNextActions } from "../../../../src/conversation/dock/nextAction";
import { applySessionChange, selectableLevels } from "../../../../src/conversation/dock/sessionSettings";
import { AMBER, contextPercent, dollars, kilo, readStats, speedText } from "../../../../src/conversation/dock/usageText";
import { AgentApiError } from "../../../../src/foundation/engine/errors";
import type { SessionMessage, ToolRecord } from "../../../../src/conversation/session/records";
import type { LoopSnapshot } from "../../../../src/conversation/session/send/loop";

const user = (id: string, text: string): SessionMessage => ({ id, role: "user", createdAt: 0, parts: [{ id: "p", kind: "text", text }] });
const assistant = (id: string, ...calls: string[]): SessionMessage => ({
  id, role: "assistant", createdAt: 0, parts: calls.map((toolCallId) => ({ id: `pt_${toolCallId}`, kind: "tool" as const, toolCallId })),
});
const tool = (toolCallId: string, fileChanges: unknown): ToolRecord => ({ toolCallId, tool: "edit", status: "success", fileChanges } as ToolRecord);

describe("changes by turn", () => {
  it("files before the first user message form the 'pre' turn; turns without files are left out", () => {
    const messages = [
      assistant("a0", "c0"),
      user("u1", "\n  第一行很长" + "字".repeat(70) + "\n第二行"),
      assistant("a1", "c1", "c2"),
      user("u2", "没有改动"),
      assistant("a2"),
      user("u3", ""),
      assistant("a3", "c3"),
    ];
    const tools: Record<string, ToolRecord> = {
      c0: tool("c0", [{ path: "a.ts", additions: 2, deletions: 1 }]),
      c1: tool("c1", [{ path: "b.ts", additions: 4, deletions: 0, diff: "@@" }, { path: "", additions: 9 }]),
      c2: tool("c2", [{ path: "c.ts", additions: -3, deletions: "x" }]),
      c3: tool("c3", [{ path: "d.ts", additions: 1, deletions: 1 }]),
    };
    const byId = new Map(messages.map((m) => [m.id, m]));
    const turns = changesByTurn(messages.map((m) => ({ type: "message", id: m.id })), (id) => byId.get(id), (id) => tools[id]);
    expect(turns.map((t) => [t.key, t.files.map((f) => f.path), t.additions, t.deletions])).toEqual([
      ["pre", ["a.ts"], 2, 1],
      ["u1", ["b.ts", "c.ts"], 4, 0],
      ["u3", ["d.ts"], 1, 1],
    ]);
    expect(turns[1]!.preview).toBe(`第一行很长${"字".repeat(55)}…`);
    expect(turns[1]!.files[0]!.diff).toBe("@@");
    expect(turns[2]!.preview).toBe("");
  });
});

describe("todos, loop and queue texts", () => {
  it("groups todos by phase in the order of their first item", () => {
    const items = todoItems([
      { id: "1", content: "a", status: "completed", phase: "设计" },
      { id: "2", content: "b", status: "pending" },
      { id: "3", content: "c", status: "completed", phase: "设计" },
      { id: "4", content: "d", status: "in_progress", phase: "实现" },
      "junk",
    ]);
    expect(todoGroups(items).map((g) => [g.phase, g.items.map((i) => i.id), g.done])).toEqual([
      ["设计", ["1", "3"], 2],
      [null, ["2"], 0],
      ["实现", ["4"], 0],
    ]);
  });

  const loop = (over: Partial<LoopSnapshot>): LoopSnapshot => ({ phase: "running", prompt: "x", rounds: 2, limit: null, deadline: null, ...over });
  it.each([
    [loop({ phase: "armed" }), { key: "loop.armed" }],
    [loop({ phase: "paused" }), { key: "loop.paused" }],
    [loop({ limit: { kind: "count", max: 5 } }), { key: "loop.roundOf", values: { n: 3, max: 5 } }],
    [loop({ limit: { kind: "duration", ms: 600_000 }, deadline: 125_500 }), { key: "loop.remaining", values: { mmss: "2:06" } }],
    [loop({}), { key: "loop.round", values: { n: 3 } }],
  ])("loop chip %#", (snapshot, text) => {
    expect(loopChipText(snapshot, 0)).toEqual(text);
  });

  it.each([
    [{ held: true }, true, "session.queue.held"],
    [{ queue: "followUp" }, true, "session.queue.followUp"],
    [{ queue: "followUp" }, false, "session.queue.paused"],
    [{ queue: "steer" }, true, "session.queue.engineOwned"],
  ])("queue status of %j while busy=%s", (item, busy, key) => {
    expect(queueStatusKey(item, busy)).toBe(key);
  });
});

describe("fitting the chip row", () => {
  it.each([
    [400, 0],
    [252, 0],
    [251, 1],
    [191, 2],
    [62, 3],
  ])("room %i compacts %i chips from the first", (room, compacted) => {
    // Three chips of 80 px (20 px as icons) with gaps of 6 px: 252 in full, 192 with one icon.
    expect(compactedChipCount([80, 80, 80], [20, 20, 20], 6, room)).toBe(compacted);
  });
});

describe("context meter", () => {
  it("71,000 of 100,000 is 71 % and amber; figures read from the engine's stats", () => {
    expect(contextPercent(71_000, 100_000)).toBe(71);
    expect(contextPercent(69_400, 100_000)).toBe(69);
    expect(contextPercent(250_000, 100_000)).toBe(100);
    expect(AMBER).toBe("#e8a13c");
    expect(readStats({ contextTokens: 3400, contextWindow: 200000, cacheReadTokens: 5 })).toMatchObject({ contextUsed: 3400, contextLimit: 200000, cacheRead: 5 });
    expect([kilo(999), kilo(71_000), dollars(1.5), dollars(0.0042)]).toEqual(["999", "71.0k", "$1.50", "$0.004"]);
    expect([speedText({ tokPerMin: 4250, live: true }), speedText({ tokPerMin: 4250, live: false }), speedText(null)]).toEqual(["~42.5", "42.5", "—"]);
  });
});

describe("selectable thinking levels", () => {
  const model = { providerId: "p", modelId: "m" };
  it.each([
    ["native runtime levels, ordered", { source: "native", sessionId: "s", model, thinkingLevels: ["high", "off", "low"] }, undefined, ["off", "low", "high"], "native"],
    ["runtime of another model falls back to the catalogue", { source: "native", model: { providerId: "p", modelId: "x" }, thinkingLevels: ["low"] },
      { ...model, capabilitySource: "declared", capabilities: { reasoningLevels: ["medium"] } }, ["medium"], "catalog"],
    ["runtime naming an unknown level is not trusted", { source: "native", thinkingLevels: ["ultra"] }, undefined, [], "unknown"],
    ["unverified thinking", null, { ...model, capabilitySource: "declared", thinkingUnverified: true, capabilities: { reasoningLevels: ["low"] } }, [], "unknown"],
    ["unknown capability source", null, { ...model, capabilitySource: "unknown", capabilities: { reasoningLevels: ["low"] } }, [], "unknown"],
    ["verified, no levels", null, { ...model, capabilitySource: "declared", capabilities: { reasoningLevels: [] } }, [], "catalog"],
  ])("%s", (_name, runtime, entry, levels, source) => {
    expect(selectableLevels("s", model, runtime, entry as never)).toEqual({ levels, source });
  });
});

describe("optimistic session changes", () => {
  it("counts a partial success as success and refreshes", async () => {
    const refresh = vi.fn(async () => {});
    const partial = new AgentApiError(207, { code: "configuration.partial_success", message: "partly" });
    await applySessionChange(async () => Promise.reject(partial), refresh);
    expect(refresh).toHaveBeenCalledTimes(1);
  });

  it("times out after 8 s, reads the session again and rethrows", async () => {
    vi.useFakeTimers();
    try {
      const refresh = vi.fn(async () => {});
      const result = applySessionChange((signal) => new Promise((_, reject) => signal.addEventListener("abort", () => reject(new Error("aborted")))), refresh);
      const caught = result.catch((error: Error) => error.message);
      await vi.advanceTimersByTimeAsync(8_000);
      expect(await caught).toBe("The operation timed out.");
      expect(refresh).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("next-action suggestion", () => {
  it.each([
    ['["写测试", "提交"]', "写测试"],
    ['```json\n{"items": ["", "  补文档 "]}\n```', "补文档"],
    ['建议如下：["a\tb"] 完', "a b"],
    ['{"items": [1, "x"]}', "x"],
    ["随便说说", null],
    ['{"other": ["x"]}', null],
  ])("%j → %j", (text, suggestion) => {
    expect(parseNextActions(text)).toBe(suggestion);
  });

  it("asks once for two idle transitions 10 s apart, and not for a blank context", async () => {
    let now = 0;
    const complete = vi.fn(async () => ({ text: '["继续"]' }));
    const actions = createNextActions({ complete, now: () => now });
    const turn = (contextText = "用户：你好") => {
      actions.noteSessionIdle({ sessionId: "s", busy: true, contextText });
      actions.noteSessionIdle({ sessionId: "s", busy: false, contextText });
    };
    turn();
    now = 10_000;
    turn();
    expect(complete).toHaveBeenCalledTimes(1);
    expect(complete).toHaveBeenCalledWith({ task: "nextActions", user: "用户：你好", ownerScope: "sess:s" });
    await vi.waitFor(() => expect(actions.nextActionSuggestion("s")).toBe("继续"));
    now = 40_000;
    turn("  ");
    expect(complete).toHaveBeenCalledTimes(1);
    actions.noteSessionIdle({ sessionId: "s", busy: false, contextText: "x" });
    expect(complete).toHaveBeenCalledTimes(1);
    actions.clearNextActionSuggestion();
    expect(actions.nextActionSuggestion("s")).toBeNull();
  });
});
