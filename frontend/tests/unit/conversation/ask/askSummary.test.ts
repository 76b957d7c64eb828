import { describe, expect, it } from "vitest";
import { answerFromAskResult } from "../../../../src/conversation/ask/askLink";
import { summarizeAsk } from "../../../../src/conversation/ask/summary";

const html = { html: "<form>…</form>" };
const single = { questions: [{ id: "method", question: "登录方式？", options: [{ label: "手机" }, { label: "邮箱" }] }] };
const two = {
  questions: [
    { id: "a", question: "颜色？", options: [{ label: "红" }, { label: "蓝" }] },
    { id: "b", question: "尺寸？", multi: true, options: [{ label: "S" }, { label: "M" }] },
  ],
};
const content = (text: string, details: unknown) => ({ content: [{ type: "text", text }], details });

describe("ask summaries", () => {
  it("an HTML form with two answers gives two items and one preview line each", () => {
    const result = content("ok", { answers: [{ name: "n", question: "姓名", answer: "小明" }, { name: "c", question: "城市", answer: "" }] });
    expect(summarizeAsk(html, result, "success")).toEqual({
      outcome: "answered",
      question: "姓名\n城市",
      items: [
        { id: "n", question: "姓名", answer: "小明", timedOut: false },
        { id: "c", question: "城市", answer: "未选择", timedOut: false },
      ],
      preview: "姓名：小明\n城市：未选择",
    });
  });

  it.each([
    ["answered", content('User answers:\n{"name":"小明"}', { answers: [] })],
    ["timed_out", content('No answer before the timeout; submitted the form\'s current values:\n{"name":""}', { answers: [], timedOut: true })],
    ["unavailable", content("User answers:\n[1]", { answers: [] })],
    ["unavailable", content("User answers:\n{}", { answers: [] })],
    ["unavailable", content("Answers:\n{\"a\":\"b\"}", { answers: [] })],
    ["unavailable", content("x", { answers: [{ name: "a", question: "q", answer: "1" }, { name: "a", question: "q", answer: "2" }] })],
  ])("an HTML form with empty answers → %s", (outcome, result) => {
    expect(summarizeAsk(html, result, "success")).toEqual({ outcome, question: "表单", items: [] });
  });

  it.each([
    ["error", single, null, "error"],
    ["running", single, null, "running"],
    ["cancelled", single, { details: { id: "method", question: "登录方式？", selectedOptions: [] } }, "success"],
    ["redirected", two, { details: { chatRedirect: true, questions: ["颜色？", "尺寸？"] } }, "success"],
    ["unavailable", two, { details: { chatRedirect: true, questions: ["别的？"] } }, "success"],
    ["unavailable", single, { details: { id: "method", question: "登录方式？", selectedOptions: ["电话"] } }, "success"],
    ["unavailable", { questions: "not a list" }, { details: {} }, "success"],
  ])("%s", (outcome, args, result, status) => {
    const expected = outcome === "running" ? "unavailable" : outcome;
    expect(summarizeAsk(args, result, status).outcome).toBe(expected);
  });

  it("a question list joins selections and custom input, and any timed-out item times the whole out", () => {
    const result = { details: { results: [
      { id: "a", question: "颜色？", selectedOptions: [], customInput: "绿" },
      { id: "b", question: "尺寸？", multi: true, selectedOptions: ["S", "M"], timedOut: true },
    ] } };
    const summary = summarizeAsk(two, result, "success");
    expect(summary.outcome).toBe("timed_out");
    expect(summary.items.map((item) => item.answer)).toEqual(["绿", "S、M"]);
    expect(summary.preview).toBe("颜色？：绿\n尺寸？：S、M");
  });

  it("the answer a finished call implies", () => {
    const tool = (args: unknown, result: unknown, status: "success" | "error") => ({ toolCallId: "c", tool: "ask", args, result, status });
    expect(answerFromAskResult(tool(single, { details: { id: "method", question: "登录方式？", selectedOptions: [] } }, "success"))).toEqual({ answer: null });
    expect(answerFromAskResult(tool(single, null, "error"))).toEqual({ invalidated: true });
    expect(answerFromAskResult(tool(single, "用户选了手机", "success"))).toEqual({ answer: "用户选了手机" });
    expect(answerFromAskResult(tool(single, { details: { id: "method", question: "登录方式？", selectedOptions: ["手机"], customInput: 4 } }, "success")))
      .toEqual({ answer: { answers: [{ id: "method", selectedOptions: ["手机"] }] } });
  });
});
