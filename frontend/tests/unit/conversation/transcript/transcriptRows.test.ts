import { describe, expect, it } from "vitest";
import { buildRows } from "../../../../src/conversation/transcript/buildRows";
import { groupCountsText } from "../../../../src/conversation/transcript/groupSummary";
import { sameAsJson } from "../../../../src/conversation/transcript/reuseRows";
import type { GroupRow, ToolRow, TranscriptRow } from "../../../../src/conversation/transcript/rowTypes";
import { assistant, ev, feed, makeStore, SESSION, text, user } from "../sessionStoreSupport";

const QUESTIONS = [{ id: "method", question: "登录页保留哪种方式？", options: [{ label: "手机验证码" }, { label: "邮箱密码" }] }];

function rowsOf(store: ReturnType<typeof makeStore>["store"], previous: TranscriptRow[] = [], overrides: Record<string, boolean> = {}) {
  return buildRows(store.internals.state, { groupOverride: (key) => overrides[key] ?? false }, previous);
}
const ids = (rows: TranscriptRow[]) => rows.map((row) => row.id);
const tool = (id: string, name: string, more: Record<string, unknown> = {}) => ev("tool.start", { toolCallId: id, tool: name, title: `${name} ${id}`, messageId: "a1", ...more });
const end = (id: string, more: Record<string, unknown> = {}) => ev("tool.end", { toolCallId: id, status: "success", result: "ok", ...more });
const toolPart = (callId: string) => ({ id: `pt_${callId}`, kind: "tool", toolCallId: callId });

function expandedStore() {
  const made = makeStore();
  made.store.setVerbosity("expanded");
  return made;
}

describe("transcript rows", () => {
  it("an ask call answered in place: the question card while it runs, the tool card once it ended", () => {
    const { store } = expandedStore();
    feed(store, [
      ev("message.start", assistant("a1", [text("p1", "我来问一下")])),
      tool("ask_1", "ask", { args: { questions: QUESTIONS } }),
      ev("question.requested", { requestId: "q1", sessionId: SESSION, kind: "ask", toolCallId: "ask_1", title: "询问", questions: QUESTIONS }),
    ]);
    expect(ids(rowsOf(store)).filter((id) => id.startsWith("c_") || id.startsWith("m_"))).toEqual(["m_mq_q1"]);
    feed(store, [
      ev("question.resolved", { requestId: "q1", answer: ["手机验证码"] }),
      end("ask_1", { result: { details: { results: [{ id: "method", selectedOptions: ["手机验证码"] }] } } }),
    ]);
    expect(ids(rowsOf(store)).filter((id) => id.startsWith("c_") || id.startsWith("m_"))).toEqual(["c_ask_1"]);
  });

  it("an ask call two requests belong to keeps its tool row and both question cards", () => {
    const { store } = expandedStore();
    feed(store, [
      ev("message.start", assistant("a1", [text("p1", "我来问一下")])),
      tool("ask_1", "ask", { args: { questions: QUESTIONS } }),
      ev("question.requested", { requestId: "q1", sessionId: SESSION, kind: "ask", toolCallId: "ask_1", title: "询问", questions: QUESTIONS }),
      ev("question.requested", { requestId: "q2", sessionId: SESSION, kind: "ask", toolCallId: "ask_1", title: "再问", questions: QUESTIONS }),
    ]);
    const shown = ids(rowsOf(store)).filter((id) => id.startsWith("c_") || id.startsWith("m_"));
    expect(shown).toEqual(["c_ask_1", "m_mq_q1"]);
    const group = rowsOf(store).find((row) => row.id === "m_mq_q1") as { markerIds?: string[] };
    expect(group.markerIds).toEqual(["mq_q1", "mq_q2"]);
  });

  it("keeps one todo row for two identical updates and gives changed lists their delta", () => {
    const { store } = expandedStore();
    const items = [{ content: "a", status: "pending" }, { content: "b", status: "pending" }, { content: "c", status: "pending" }];
    const next = [{ content: "a", status: "completed" }, { content: "b", status: "in_progress" }, { content: "c", status: "pending" }];
    feed(store, [
      ev("message.start", assistant("a1", [toolPart("t1"), toolPart("t2"), toolPart("t3")])),
      tool("t1", "todo", { args: { todos: items } }), end("t1"),
      tool("t2", "todo", { args: { todos: items } }), end("t2"),
      tool("t3", "todo", { args: { todos: next } }), end("t3"),
    ]);
    const todoRows = rowsOf(store).filter((row): row is ToolRow => row.type === "tool");
    expect(todoRows.map((row) => [row.id, row.todoDelta])).toEqual([
      ["c_t1", "建立待办清单（0/3）"],
      ["c_t3", "完成「a」；开始「b」（1/3）"],
    ]);
  });

  it("hides a '.' text part while its message streams", () => {
    const { store } = expandedStore();
    feed(store, [ev("message.start", assistant("a1", [text("p1", "."), text("p2", "正文")]))]);
    expect(ids(rowsOf(store)).filter((id) => id.startsWith("t_"))).toEqual(["t_a1_p2"]);
    feed(store, [ev("message.end", assistant("a1", [text("p1", "."), text("p2", "正文")], { finishReason: "stop" }))]);
    expect(ids(rowsOf(store))).toContain("t_a1_p1");
  });

  it("groups three reads and a bash in the collapsed verbosity and counts them by category", () => {
    const { store } = makeStore();
    store.setVerbosity("collapsed");
    feed(store, [
      ev("message.start", assistant("a1", [text("p0", "先读文件"), ...["r1", "r2", "r3", "b1", "q1"].map(toolPart)])),
      ...["r1", "r2", "r3"].flatMap((id) => [tool(id, "read"), end(id)]),
      tool("b1", "bash"), end("b1"),
      tool("q1", "todo", { args: { op: "list" } }),
    ]);
    const rows = rowsOf(store);
    const group = rows.find((row): row is GroupRow => row.type === "group")!;
    expect(group.id).toBe("g_c_r1");
    expect(group.members.map((member) => [member.id, member.inGroup])).toEqual([["c_r1", true], ["c_r2", true], ["c_r3", true], ["c_b1", true]]);
    expect(groupCountsText(group.counts)).toBe("读取 3 个文件 · 运行 1 条命令");
    expect(group.expanded).toBe(false);
    // "todo" keeps its own row; the group opens through its override or "expand all".
    expect(ids(rows).slice(0, 3)).toEqual(["t_a1_p0", "g_c_r1", "c_q1"]);
    expect(rowsOf(store, [], { g_c_r1: true }).find((row) => row.type === "group")).toMatchObject({ expanded: true });
  });

  it("reuses every row an unrelated delta leaves unchanged", () => {
    const { store } = makeStore();
    feed(store, [
      ev("message.start", user("u1", "你好")),
      ev("message.start", assistant("a1", [text("p1", "第一段"), toolPart("r1")])),
      tool("r1", "read"), end("r1"),
      ev("message.start", assistant("a2", [text("p1", "进行中")])),
    ]);
    const before = rowsOf(store);
    feed(store, [ev("message.delta", { messageId: "a2", partId: "p1", partType: "text", delta: "……" })]);
    const after = rowsOf(store, before);
    expect(after).toHaveLength(before.length);
    after.forEach((row, index) => expect(row).toBe(before[index]));
  });

  it("compares rows as their JSON would be", () => {
    const cases: [unknown, unknown, boolean][] = [
      [{ id: "t", firstText: true, extra: undefined }, { id: "t", firstText: true }, true],
      [{ id: "g", members: [{ id: "m", inGroup: true }], counts: { read: 1 } }, { counts: { read: 1 }, members: [{ id: "m", inGroup: true }], id: "g" }, true],
      [{ id: "g", members: [{ id: "m" }] }, { id: "g", members: [{ id: "m" }, { id: "n" }] }, false],
      [{ id: "t", lastText: true }, { id: "t", lastText: false }, false],
      [{ id: "t", notices: null }, { id: "t", notices: [] }, false],
      [{ id: "t", list: [] }, { id: "t", list: {} }, false],
    ];
    for (const [a, b, same] of cases) expect([a, b, sameAsJson(a, b), sameAsJson(b, a)]).toEqual([a, b, same, same]);
  });

  it("merges consecutive image groups and question markers, and ends with the pending zone, busy row and spacer", () => {
    const { store } = expandedStore();
    const image = (sha: string) => ({ mime: "image/png", path: `/w/${sha}.png`, name: "x.png", size: 1, sha256: sha.repeat(64), assetId: sha.repeat(64), url: "u", viewEvidence: "image-content" });
    feed(store, [
      ev("session.status", { status: "busy" }),
      ev("message.start", assistant("a1", [toolPart("v1"), toolPart("v2")])),
      tool("v1", "inspect_image"), end("v1", { images: [image("a")] }),
      tool("v2", "read"), end("v2", { images: [image("b")] }),
      ev("question.requested", { requestId: "q1", sessionId: SESSION, title: "一", options: ["是", "否"] }),
      ev("question.requested", { requestId: "q2", sessionId: SESSION, title: "二", options: ["是", "否"] }),
    ]);
    const rows = rowsOf(store);
    expect(rows.map((row) => [row.id, row.type])).toEqual([
      [`ig_${SESSION}_v1`, "image-group"],
      ["m_mq_q1", "marker-question-group"],
      ["__busy__", "busy"],
      ["__tail_spacer__", "tail-spacer"],
    ]);
    expect(rows[0]).toMatchObject({ toolCallIds: ["v1", "v2"] });
    expect(rows[1]).toMatchObject({ markerIds: ["mq_q1", "mq_q2"] });
  });

  it("attaches a background result to the row that started the job and drops the notice once all its jobs are placed", () => {
    const { store } = expandedStore();
    const started = (jobId: string) => ({ result: { content: [{ type: "text", text: "started" }], details: { async: { jobId } } } });
    feed(store, [
      ev("message.start", assistant("a1", [toolPart("b1"), toolPart("b2")])),
      tool("b1", "bash"), end("b1", started("job_1")),
      tool("b2", "bash"), end("b2", started("job_2")),
      ev("notice.message", { id: "n1", content: "done", customType: "async-result", details: { jobs: [{ jobId: "job_2", status: "completed" }, { jobId: "job_x", status: "failed" }] } }),
      ev("notice.message", { id: "n2", content: "done", customType: "async-result", details: { jobs: [{ jobId: "job_1", status: "completed" }] } }),
    ]);
    const rows = rowsOf(store);
    expect(rows.find((row) => row.id === "c_b2")).toMatchObject({ backgroundNotices: [{ identity: "job_2", markerId: "mnt_n1", jobIndex: 0 }] });
    expect(rows.find((row) => row.id === "c_b1")).toMatchObject({ backgroundNotices: [{ identity: "job_1", markerId: "mnt_n2", jobIndex: 0 }] });
    expect(rows.find((row) => row.id === "m_mnt_n1")).toMatchObject({ hiddenJobIndexes: [0] });
    expect(ids(rows)).not.toContain("m_mnt_n2");
  });

  it("system messages: developer ones hidden, a branch summary once, unknown markers as fallbacks, rules only when expanded", () => {
    const { store } = makeStore();
    const state = store.internals.state;
    const add = (message: Record<string, unknown>) => {
      state.messages.set(message.id as string, { createdAt: 500, parts: [], ...message } as never);
      state.timeline.push({ type: "message", id: message.id as string });
    };
    const marker = (id: string, kind: string, fields: Record<string, unknown> = {}) => {
      state.markers.set(id, { id, kind, ts: 500, ...fields } as never);
      state.timeline.push({ type: "marker", id });
    };
    const summary = (id: string, text: string) => ({ id, role: "system", parts: [{ id: "f", kind: "fallback", label: "branch_summary", data: { summary: text } }] });
    add({ id: "dev", role: "system", developer: true, parts: [text("t", "内部")] });
    add({ id: "sys", role: "system", parts: [text("t", "系统提示")] });
    add(summary("bs1", "分叉前的要点"));
    add(summary("bs2", "已有标记的要点"));
    marker("mbr_1", "branch", { summary: "已有标记的要点" });
    marker("mtt_1", "ttsr");
    marker("mx_1", "surprise");
    add({ id: "q", role: "user", pending: true, parts: [text("t", "排队中")] });
    // The pending message is in flight: the busy row shows.
    const collapsed = ids(rowsOf(store));
    expect(collapsed).toEqual(["s_sys", "bs_bs1_f", "m_mbr_1", "m_mx_1", "__pending_zone__", "__busy__", "__tail_spacer__"]);
    expect(rowsOf(store).find((row) => row.id === "m_mx_1")).toMatchObject({ type: "fallback", label: "marker:surprise" });
    store.setVerbosity("expanded");
    expect(ids(rowsOf(store))).toContain("m_mtt_1");
  });
});

