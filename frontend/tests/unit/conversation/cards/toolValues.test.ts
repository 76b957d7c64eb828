// The values tool cards derive from a record, the diff sources and the hub line.
import { describe, expect, it } from "vitest";
import { diffOfCall, diffStrings, parseUnifiedDiff } from "../../../../src/conversation/tools/diff";
import { hubLine } from "../../../../src/conversation/tools/hubLine";
import { resultText, summarizeResult } from "../../../../src/conversation/tools/resultText";
import { visibleLines } from "../../../../src/conversation/tools/outputLines";
import { chooseToolRow } from "../../../../src/conversation/tools/rowChoice";
import { searchMatches, resultImages } from "../../../../src/conversation/tools/structured";
import { changeTotals, jobDuration, locationSuffix, toolLabel, workspacePath } from "../../../../src/conversation/tools/toolValues";

const LABELS = { read: "读取", write: "写入", edit: "修改", create: "创建" };

describe("derived values", () => {
  it.each([
    ["an error", { status: "error", error: "boom", result: "ignored" }, "boom"],
    ["a string", { status: "success", result: "ok" }, "ok"],
    ["a list of strings and text items", { status: "success", result: ["a", { type: "text", text: "b" }, { type: "image" }, ""] }, "a\nb"],
    ["an object's content", { status: "success", result: { content: [{ type: "text", text: "c" }], text: "t" } }, "c"],
    ["an object's text", { status: "success", result: { text: "t", n: 1 } }, "t"],
    ["images only", { status: "success", result: { content: [{ type: "image" }], details: { zuviImages: [{}] } } }, ""],
    ["other objects as JSON", { status: "success", result: { n: 1 } }, '{\n  "n": 1\n}'],
  ])("result text of %s", (_, record, expected) => {
    expect(resultText(record)).toBe(expected);
  });

  it("cuts the JSON of a big object to 4,000 characters", () => {
    expect(resultText({ status: "success", result: { blob: "x".repeat(5000) } })).toHaveLength(4000);
  });

  it.each([
    ["read", { path: "a", offset: 10, limit: 5 }, ":10-14"],
    ["read", { path: "a", offset: 10 }, ":10"],
    ["read", { path: "a", offset: 0, limit: 5 }, ""],
    ["read", { path: "a", line: 3, endLine: 9, offset: 10 }, ":3-9"],
    ["edit", { path: "a", start_line: 4, end_line: 2 }, ":4"],
    ["write", { path: "a", offset: 10, limit: 5 }, ""],
    ["bash", { line: 3 }, ""],
  ])("location suffix of %s %j", (tool, args, expected) => {
    expect(locationSuffix(tool, args)).toBe(expected);
  });

  it.each([
    [{ tool: "write", args: { path: "a", mode: "create" } }, "创建"],
    [{ tool: "write", args: { path: "a", create: true } }, "创建"],
    [{ tool: "ast_edit", args: {} }, "修改"],
    [{ tool: "lsp", args: { action: "hover" } }, "LSP：hover"],
    [{ tool: "mcp__github_create_issue" }, "github: create_issue"],
    [{ tool: "mcp__github__create_issue" }, "github: create_issue"],
    [{ tool: "x", title: "标题" }, "标题"],
    [{ tool: "x" }, "x"],
  ])("label of %j", (record, expected) => {
    expect(toolLabel(record, LABELS)).toBe(expected);
  });

  it("totals, paths, durations and the row choice", () => {
    expect(changeTotals([{ additions: 3, deletions: 1 }, { additions: 2 }])).toEqual({ additions: 5, deletions: 1 });
    expect(changeTotals([{ additions: 0, deletions: 0 }])).toBeNull();
    expect(workspacePath("src/a.ts", "/work/demo//")).toBe("/work/demo/src/a.ts");
    expect(workspacePath("C:\\x", "/w")).toBe("C:\\x");
    expect(workspacePath("\\\\share\\x", "/w")).toBe("\\\\share\\x");
    expect(["45s", "3m", "3m05s", "1h", "1h05m"]).toEqual([45_000, 180_000, 185_000, 3_600_000, 3_900_000].map(jobDuration));
    const background = { toolCallId: "c", status: "success" as const, result: { details: { async: { jobId: "j" } } } };
    expect(chooseToolRow(background, 0)).toBe("background");
    expect(chooseToolRow({ ...background, tool: "task" }, 2)).toBe("task");
    expect(chooseToolRow(undefined, 0)).toBe("history");
    expect(chooseToolRow({ toolCallId: "c", status: "running", tool: "rewind" }, 0)).toBe("chip");
  });

  it("summaries only for results without text", () => {
    expect(summarizeResult([{ a: 1 }, { b: 2 }])).toEqual({ kind: "array", count: 2 });
    expect(summarizeResult(["text"])).toBeNull();
    expect(summarizeResult({ content: [{ type: "text", text: "x" }] })).toBeNull();
    expect(summarizeResult({ a: 1, b: 2 })).toEqual({ kind: "object", count: 2, keys: ["a", "b"] });
  });

  it("search matches and images", () => {
    expect(searchMatches(undefined, "C:\\src\\x.ts:7:bar\nno match here")).toEqual([{ path: "C:\\src\\x.ts", line: 7, text: "bar" }, { text: "no match here" }]);
    expect(searchMatches(undefined, "plain text\nonly")).toBeNull();
    const png = "data:image/png;base64,AAAA";
    expect(resultImages({
      content: [{ type: "image", source: { data: "AAAA", media_type: "image/png" } }, { type: "image", data: "BBBB" }, { type: "image", image_url: { url: "https://x/y.png" } }],
      screenshot: png,
      image: "https://not-a-data-url",
    })).toEqual([png, "data:image/png;base64,BBBB", "https://x/y.png"]);
  });
});

describe("diffs", () => {
  it("keep at most three lines of context on each side", () => {
    const old = ["1", "2", "3", "4", "5", "x", "6", "7", "8", "9"].join("\n");
    const next = ["1", "2", "3", "4", "5", "y", "6", "7", "8", "9"].join("\n");
    expect(diffStrings(old, next).map((line) => `${line.kind}:${line.text}`)).toEqual([
      "gap:…", "context:3", "context:4", "context:5", "remove:x", "add:y", "context:6", "context:7", "context:8", "gap:…",
    ]);
    expect(diffStrings("", "a\nb").map((line) => line.kind)).toEqual(["add", "add"]);
  });

  it("come from a file change, else the arguments, else a diff-like result, and need a changed line", () => {
    expect(diffOfCall({ fileChanges: [{ diff: "  " }, { diff: "@@ -1 +1 @@\n-a\n+b" }] }, "")!.map((l) => l.kind)).toEqual(["context", "remove", "add"]);
    expect(diffOfCall({ args: { oldString: "same", newString: "same" } }, "")).toBeNull();
    expect(diffOfCall({}, "--- a/x\n+++ b/x\n@@ -1 +1 @@\n-old\n+new")!.map((l) => l.kind)).toEqual(["context", "context", "context", "remove", "add"]);
    expect(diffOfCall({}, "no diff here\n+1 point")).toBeNull();
    expect(parseUnifiedDiff("other line")).toEqual([{ kind: "context", text: "other line" }]);
  });

  it("fold beyond a limit and keep head and tail of huge outputs", () => {
    const lines = Array.from({ length: 2501 }, (_, index) => index);
    expect(visibleLines(lines, false).folded).toBe(2471);
    const expanded = visibleLines(lines, true);
    expect([expanded.head.length, expanded.omitted, expanded.tail.length]).toEqual([500, 1, 2000]);
    expect(visibleLines(lines.slice(0, 2500), true).head).toHaveLength(2500);
  });
});

describe("hub line", () => {
  const line = (args: unknown, result: unknown, status = "success") => hubLine({ args, result, status }, typeof result === "string" ? result : "");
  it.each([
    ["stdin to a named process", { op: "send", name: "dev", keys: ["C-c", "Enter"] }, "ok", { verb: "stdin", target: "dev", payload: "C-c Enter" }],
    ["a failed receipt", { op: "send", to: ["a", "b"], message: "hi" }, { details: { receipts: [{ to: "a", outcome: "failed" }, { to: "b" }] } }, { verb: "sendTo", target: "a, b", outcome: { key: "failed", extra: "a、b" }, tone: "failed" }],
    ["a wait that timed out on nothing", { op: "wait", from: "a" }, { details: { waited: null } }, { verb: "waitFrom", noise: true }],
    ["jobs that all still run", { op: "jobs" }, { details: { jobs: [{ id: "j", status: "running" }] } }, { verb: "jobs", noise: true, outcome: { text: "j …" } }],
    ["a cancel of several", { op: "cancel", ids: ["a", "b"] }, { details: { cancelled: [{ status: "cancelled" }, { status: "not_found" }] } }, { outcome: { key: "count", n: 2 }, noise: false }],
    ["the default list", {}, { details: { peers: [1, 2, 3] } }, { verb: "listPeers", outcome: { key: "online", n: 3 } }],
    ["logs with a pattern", { op: "logs", name: "dev", grep: "err" }, "no errors", { verb: "logs", payload: "err", showOutput: true }],
    ["an intent that repeats the payload", { op: "send", to: "a", message: "hi", i: "hi" }, undefined, { intent: "", outcome: null }],
  ])("%s", (_, args, result, expected) => {
    expect(line(args, result)).toMatchObject(expected);
  });
});
