// @vitest-environment jsdom
// The tool cards over a real session store fed by the "tool-cards" engine script: what each card
// shows for the cases that go wrong most easily.
import { fireEvent, render, screen } from "@solidjs/testing-library";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ToolRow } from "../../../../src/conversation/tools";
import { feed } from "../sessionStoreSupport";
import { storeFromScript, toolEvents } from "./toolCardsSupport";

beforeEach(() => localStorage.clear());
afterEach(() => document.body.replaceChildren());

const { store } = storeFromScript("tool-cards");

function card(toolCallId: string, props: Record<string, unknown> = {}): HTMLElement {
  const { container } = render(() => <ToolRow store={store} toolCallId={toolCallId} {...props} />);
  return container;
}

describe("tool cards", () => {
  it("a bash call with exit code 2 shows a red 2 badge; a failed call shows none", () => {
    const badge = card("call_bash").querySelector("[data-exit-code]")!;
    expect(badge.textContent).toBe("2");
    expect(badge.className).toContain("text-danger");
    const failed = card("call_bash_error");
    expect(failed.querySelector("[data-exit-code]")).toBeNull();
    expect(failed.textContent).toContain("command not found: pnpm");
    // Terminal colours are removed from the output.
    expect(card("call_bash").textContent).not.toContain("\u001b[");
  });

  it("a 3,000-line output expanded shows its first 500 lines, the note and its last 2,000", () => {
    const lines = Array.from({ length: 3000 }, (_, index) => `line ${index + 1}`).join("\n");
    feed(store, toolEvents("call_long", "bash", { command: "seq 3000" }, { result: lines }));
    const view = card("call_long");
    const part = (name: string) => view.querySelector(`[data-part="${name}"]`)?.textContent?.split("\n") ?? null;
    expect(part("head")).toHaveLength(30);
    expect(view.querySelector("[data-folded]")!.textContent).toBe("输出已折叠 2970 行");
    fireEvent.click(screen.getByText("展开全部"));
    expect([part("head")!.length, part("tail")!.length]).toEqual([500, 2000]);
    expect(view.querySelector('[data-part="note"]')!.textContent).toBe("共 3000 行，中段已截断");
    expect([part("head")!.at(-1), part("tail")![0]]).toEqual(["line 500", "line 1001"]);
  });

  it("an edit from a/b/c to a/x/c shows context a, removal b, addition x, context c", () => {
    const rows = [...card("call_edit").querySelectorAll("[data-diff]")].map((row) => [row.getAttribute("data-diff"), row.textContent!.slice(1)]);
    expect(rows).toEqual([["context", "a"], ["remove", "b"], ["add", "x"], ["context", "c"]]);
    // A unified diff of a file change is read line by line.
    const ast = [...card("call_ast_edit").querySelectorAll("[data-diff]")].map((row) => row.getAttribute("data-diff"));
    expect(ast.filter((kind) => kind !== "context")).toEqual(["remove", "add"]);
  });

  it("a grep line src/x.ts:12:foo links src/x.ts at line 12", () => {
    const link = card("call_grep").querySelector('[data-tool-path="src/x.ts"]')!;
    expect(link.getAttribute("data-tool-line")).toBe("12");
    expect(link.textContent).toBe("src/x.ts:12");
    expect(link.parentElement!.textContent).toContain("foo");
  });

  it("hub lines: a send without receipts or reply reads delivered once its result exists; an empty inbox is noise", () => {
    expect(card("call_hub_send").querySelector("[data-hub-outcome]")!.textContent).toBe("已送达");
    feed(store, [{ type: "tool.start", sessionId: "ses_1", data: { toolCallId: "call_hub_pending", tool: "hub", args: { op: "send", to: "reviewer", message: "在吗" } } }]);
    expect(card("call_hub_pending").querySelector("[data-hub-outcome]")).toBeNull();
    expect(card("call_hub_reply").querySelector("[data-hub-outcome]")!.textContent).toBe("reviewer: 没有了，可以合并。");
    expect(card("call_hub_inbox").querySelector("[data-noise]")).not.toBeNull();
    expect(card("call_hub_cancel").querySelector("[data-hub-outcome]")!.textContent).toBe("早已完成");
    expect(card("call_hub_wait").querySelector("[data-hub-outcome]")!.textContent).toBe("构建 ✓、测试 ✗｜构建成功，用时 12 秒");
  });

  it("a read with offset 10 and limit 5 shows :10-14 and numbers its lines from 10", () => {
    const view = card("call_read");
    expect(view.querySelector("button")!.textContent).toContain("src/login.ts:10-14");
    expect(view.querySelector(".tovu-line-number")!.textContent!.split("\n")).toEqual(["10", "11", "12", "13"]);
  });

  it("a background job of 185 s shows its status and 3m05s", () => {
    const view = card("call_bg", { backgroundNotices: [{ identity: "job_bg1", markerId: "mnt_note_bg1", jobIndex: 0 }] });
    expect(view.querySelector("[data-background-status]")!.textContent).toBe("已完成");
    expect(view.querySelector("[data-background-duration]")!.textContent).toBe("3m05s");
    fireEvent.click(view.querySelector("button")!);
    expect(view.querySelector('[data-segment="markdown"]')!.textContent).toContain("构建成功");
    // Without a notice the job has only started.
    expect(card("call_bg").querySelector("[data-background-status]")!.textContent).toBe("已开始");
  });

  it("a result image given by a web address is not requested before its click; a data URL shows at once", async () => {
    const fetched = vi.fn(async () => new Response(new Uint8Array([137, 80, 78, 71]), { headers: { "content-type": "image/png" } }));
    vi.stubGlobal("fetch", fetched);
    URL.createObjectURL = vi.fn(() => "blob:zuvi-desktop://localhost/1");
    URL.revokeObjectURL = vi.fn();
    const view = card("call_computer");
    expect(view.querySelector('img[src^="https://images.example.com"]')).toBeNull();
    expect(fetched).not.toHaveBeenCalled();
    fireEvent.click(view.querySelector("[data-remote-image]")!);
    await vi.waitFor(() => expect(view.querySelector('img[data-remote-source="https://images.example.com/after-click.png"]')!.getAttribute("src")).toBe("blob:zuvi-desktop://localhost/1"));
    expect(fetched).toHaveBeenCalledWith("https://images.example.com/after-click.png", expect.objectContaining({ referrerPolicy: "no-referrer", credentials: "omit" }));
    vi.unstubAllGlobals();
    expect(card("call_browser").querySelector('[data-result-image="data"] img')!.getAttribute("src")).toMatch(/^data:image\/png;base64,/);
  });

  it("todo rows: a delta without its started part, the started item on request, a summary row", () => {
    const delta = card("call_todo", { rowId: "c_call_todo", todoSnapshot: [], todoDelta: "完成「修正手机号校验」；开始「补充登录页测试」（1/3）" });
    expect(delta.querySelector("[data-todo-line]")!.textContent).toBe("完成「修正手机号校验」（1/3）");
    expect(delta.querySelector("[data-todo-next]")).toBeNull();
    fireEvent.click(delta.querySelector("button")!);
    expect(delta.querySelector("[data-todo-next]")!.textContent).toBe("补充登录页测试");
    const summary = card("call_todo", { rowId: "c_other", todoSummary: { done: 1, total: 3, current: "补充登录页测试" } });
    expect(summary.querySelector("[data-todo-line]")!.textContent).toBe("1/3 补充登录页测试");
  });

  it("structured results are summarised with their raw data on request", () => {
    const object = card("call_other");
    expect(object.querySelector("[data-result-summary]")!.textContent).toBe("返回 5 个字段：items、source、target、engine…");
    fireEvent.click(screen.getByText("原始数据"));
    expect(object.textContent).toContain("\"Invalid phone number\"");
    expect(card("call_array").querySelector("[data-result-summary]")!.textContent).toBe("返回 3 项（结构化数据）");
  });

  it("the row fits the call: history stand-in, task totals, memory line, skill and checkpoint chips, labels", () => {
    expect(card("call_missing").textContent).toBe("工具调用（详情不可用）");
    const task = card("call_task");
    expect(task.textContent).toContain("派生 1 个子代理并行处理");
    expect(task.querySelector("[data-task-totals]")!.textContent).toBe("共 3 次调用 · 1.5k");
    expect(task.querySelector('[data-seam="SubagentCard"]')).not.toBeNull();
    expect(card("call_recall").textContent).toBe("回忆登录偏好 · 用户偏好手机验证码登录");
    expect(card("call_skill").querySelector(".tovu-tool-chip")).not.toBeNull();
    expect(card("call_checkpoint").textContent).toContain("检查点：修改登录页之前");
    expect(card("call_mcp").querySelector("button")!.textContent).toContain("tracker: search_issues");
    expect(card("call_lsp").querySelector("button")!.textContent).toContain("LSP：diagnostics");
    expect(card("call_create").querySelector("button")!.textContent).toContain("创建");
    expect(card("call_ask").textContent).toContain("已回答手机验证码");
    expect(card("call_lsp").querySelector('[data-tool-path="src/login.ts"]')!.getAttribute("data-tool-line")).toBe("12");
  });
});
