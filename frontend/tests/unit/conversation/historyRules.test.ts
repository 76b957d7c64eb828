// The rules by which history joins what the store already shows: markers rebuilt from a page's
// lists (one marker per thing, within two seconds of each other), and tool records (history
// never reopens an ended "ask" nor overrides a finished record with a running one).
import { describe, expect, it } from "vitest";
import type { TimelineMarker, ToolRecord } from "../../../src/conversation/session/records";
import { createSessionState } from "../../../src/conversation/session/state";
import { addHistoryMarkers } from "../../../src/conversation/session/sync/historyMarkers";
import { historyTools, mergeHistoryTools, replaceHistoryTools } from "../../../src/conversation/session/sync/historyTools";

const T = 1_000_000;
const marker = (id: string, kind: TimelineMarker["kind"], ts: number, fields: Record<string, unknown> = {}): TimelineMarker =>
  ({ id, kind, ts, ...fields }) as TimelineMarker;

describe("history markers", () => {
  it.each<[string, TimelineMarker[], Record<string, unknown[]>, string[], Record<string, Record<string, unknown>>?]>([
    ["a compaction the store shows without an id gains the fields it lacks within 2,000 ms",
      [marker("mc_1", "compaction", T, { reason: "auto" })], { compactions: [{ id: "c1", ts: T + 2000, reason: "manual", summary: "s" }] },
      ["mc_1"], { mc_1: { reason: "auto", historyId: "c1", entryTs: T + 2000, summary: "s" } }],
    ["a compaction 2,001 ms away is another one",
      [marker("mc_1", "compaction", T, { reason: "auto" })], { compactions: [{ id: "c1", ts: T + 2001, reason: "auto" }] }, ["mc_1", "mch_c1"]],
    ["a compaction with the same history id is the same one whenever it was",
      [marker("mc_1", "compaction", T, { reason: "auto", historyId: "c1", summary: "live" })], { compactions: [{ id: "c1", ts: T + 60_000, reason: "auto", summary: "old" }] },
      ["mc_1"], { mc_1: { summary: "live" } }],
    ["a compaction of another history id is not matched by time",
      [marker("mc_1", "compaction", T, { reason: "auto", historyId: "c0" })], { compactions: [{ id: "c1", ts: T, reason: "auto" }] }, ["mc_1", "mch_c1"]],
    ["a meta change shown live within 2,000 ms is not repeated",
      [marker("mmt_m1", "meta", T, { metaKind: "mode", value: "plan" })], { meta: [{ id: "m1", ts: T + 1500, kind: "mode", value: "plan" }] }, ["mmt_m1"]],
    ["a meta change of another value, or later, is its own marker",
      [marker("mmt_m1", "meta", T, { metaKind: "mode", value: "plan" })],
      { meta: [{ id: "m2", ts: T + 100, kind: "mode", value: "act" }, { id: "m3", ts: T + 2500, kind: "mode", value: "plan" }] },
      ["mmt_m1", "mme_m2", "mme_m3"]],
    ["a meta change from the session's own controls keeps its live id, once",
      [], { meta: [{ id: "u1", ts: T, kind: "model", value: "zuvi/fast", source: "session-ui", thinkingLevel: "high" }, { id: "u1", ts: T, kind: "model", value: "zuvi/fast", source: "session-ui", thinkingLevel: "high" }] },
      ["mmt_u1"], { mmt_u1: { source: "session-ui", thinkingLevel: "high" } }],
    ["meta changes a live event would not show are skipped",
      [], { meta: [{ id: "x1", ts: T, kind: "model", value: "zuvi/fast" }, { id: "x2", ts: T, kind: "colour", value: "red" }, { id: "x3", ts: T, kind: "mode", value: "" }] }, []],
    ["a notice shown within 2,000 ms is not repeated; irc notices never show",
      [marker("mnt_n1", "notice", T, { customType: "info", content: "已切换" })],
      { notices: [{ id: "n1", ts: T + 2000, customType: "info", content: "已切换" }, { id: "n2", ts: T, customType: "info", content: "另一条" }, { id: "n3", ts: T, customType: "irc.join", content: "有人加入" }] },
      ["mnt_n1", "mno_n2"]],
    ["rules, branch summaries and fallbacks are added once by id",
      [marker("mtt_r1", "ttsr", T, { rules: ["old"] })],
      { ttsr: [{ id: "r1", ts: T, rules: ["new"] }], branchSummaries: [{ id: "b1", ts: T, summary: "要点", fromId: "s0" }], fallbacks: [{ id: "f1", ts: T, label: "未知" }, { id: "f1", ts: T, label: "again" }] },
      ["mtt_r1", "mbr_b1", "mfb_f1"], { mtt_r1: { rules: ["old"] }, mbr_b1: { summary: "要点", fromId: "s0" }, mfb_f1: { label: "未知" } }],
  ])("%s", (_name, shown, page, ids, fields: Record<string, Record<string, unknown>> = {}) => {
    const markers = new Map(shown.map((entry) => [entry.id, entry]));
    addHistoryMarkers(markers, page);
    expect([...markers.keys()].sort()).toEqual([...ids].sort());
    for (const [id, expected] of Object.entries(fields)) expect(markers.get(id)).toMatchObject(expected);
  });
});

describe("tool records from history", () => {
  const tool = (toolCallId: string, status: string, more: Record<string, unknown> = {}) => ({ toolCallId, tool: "edit", status, ...more });
  const ask = (status: string, more: Record<string, unknown> = {}) => tool("call_ask", status, { tool: "ask", ...more });

  it.each<[string, Record<string, unknown>[], Record<string, unknown>, string | null, boolean?]>([
    ["takes a record the store lacks", [], tool("c1", "success"), "success"],
    ["finishes a record the store still runs", [tool("c1", "running")], tool("c1", "error", { error: "x" }), "error"],
    ["never reopens a finished record", [tool("c1", "success")], tool("c1", "running"), "success"],
    ["keeps a live running ask over a history ask without its result", [ask("running")], ask("error", { historyResultMissing: true }), "running"],
    ["skips a history ask without its result once the call ended", [], ask("error", { historyResultMissing: true }), null, true],
  ])("%s", (_name, current, page, status, ended = false) => {
    const state = createSessionState("s", { preferView: false, verbosity: "collapsed" });
    for (const record of current) state.tools.set(record.toolCallId as string, record as unknown as ToolRecord);
    if (ended) state.finishedAsks.add("call_ask");
    mergeHistoryTools(state, historyTools([page]));
    expect(state.tools.get(page.toolCallId as string)?.status ?? null).toBe(status);
  });

  it("a finished history ask marks the call ended, so a later one without its result cannot undo it", () => {
    const state = createSessionState("s", { preferView: false, verbosity: "collapsed" });
    mergeHistoryTools(state, historyTools([ask("success", { result: { answers: [["是"]] } })]));
    expect(state.finishedAsks.has("call_ask")).toBe(true);
    replaceHistoryTools(state, historyTools([ask("error", { historyResultMissing: true })]));
    expect(state.tools.get("call_ask")).toMatchObject({ status: "success", result: { answers: [["是"]] } });
  });

  it("a page replacing the records drops finished ones it lacks unless a part still shows them", () => {
    const state = createSessionState("s", { preferView: false, verbosity: "collapsed" });
    for (const record of [tool("shown", "success"), tool("gone", "success"), tool("live", "running"), tool("changed", "success", { result: "a" })]) {
      state.tools.set(record.toolCallId, record as unknown as ToolRecord);
    }
    state.messages.set("m1", { id: "m1", role: "assistant", createdAt: 1, parts: [{ id: "p", kind: "tool", toolCallId: "shown" }] });
    const changed = replaceHistoryTools(state, historyTools([tool("changed", "success", { result: "b" })]));
    expect([...state.tools.keys()].sort()).toEqual(["changed", "live", "shown"]);
    expect(state.tools.get("changed")).toMatchObject({ result: "b" });
    expect(changed.sort()).toEqual(["changed", "gone"]);
  });
});
