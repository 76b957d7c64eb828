import { describe, expect, it } from "vitest";
import { AnswerBuildError, buildAnswer, checkPayload } from "../../../../src/conversation/ask/answers";
import { validateFormAnswer } from "../../../../src/conversation/ask/formValidation";
import { isAllowedImageSrc, isSafeSvg } from "../../../../src/conversation/ask/richDocument";
import { normalizeForCard, validateQuestions, type AskQuestion } from "../../../../src/conversation/ask/questions";

const field = (id: string, control: string, extra: Record<string, unknown> = {}) => ({ id, question: id, form: 1, name: id, control, ...extra });
const doc = (...names: string[]) => ({ version: 1, sections: [{ title: [{ text: "资料" }], fieldset: false, blocks: names.map((name) => ({ kind: "field", name })) }] });
const form = (questions: Record<string, unknown>[]): AskQuestion[] => {
  const valid = validateQuestions(questions);
  if (!valid) throw new Error("fixture form is invalid");
  return valid;
};

describe("question lists", () => {
  it.each([
    ["a plain question", [{ id: "q", question: "哪个？", options: [{ label: "甲" }, { label: "乙" }] }], true],
    ["a document naming each visible field once", [{ ...field("name", "text"), document: doc("name") }, field("secret", "hidden", { defaultValue: "x" })], true],
    ["a document naming a field twice", [{ ...field("name", "text"), document: doc("name", "name") }], false],
    ["a document missing a visible field", [{ ...field("name", "text"), document: doc("name") }, field("age", "number")], false],
    ["a document naming an unknown field", [{ ...field("name", "text"), document: doc("name", "other") }], false],
    ["a document beside a plain question", [{ ...field("name", "text"), document: doc("name") }, { id: "q", question: "?", options: [] }], false],
    ["a document on a later question", [field("a", "text"), { ...field("b", "text"), document: doc("a", "b") }], false],
    ["a block with an extra key", [{ ...field("a", "text"), document: { version: 1, sections: [{ title: [], fieldset: false, blocks: [{ kind: "field", name: "a", x: 1 }] }] } }], false],
    ["a 4,097-character pattern", [field("a", "text", { pattern: "a".repeat(4097) })], false],
    ["a 4,096-character pattern", [field("a", "text", { pattern: "a".repeat(4096) })], true],
    ["duplicate ids", [{ id: "q", question: "?", options: [] }, { id: "q", question: "?", options: [] }], false],
    ["duplicate option values", [field("c", "radio", { options: [{ label: "A", value: "v" }, { label: "B", value: "v" }] })], false],
    ["a choice control without options", [field("c", "radio", { options: [] })], false],
    ["a text control with options", [field("t", "text", { options: [{ label: "A" }] })], false],
    ["a required hidden field", [field("h", "hidden", { required: true, defaultValue: "x" })], false],
    ["two defaults without multi", [field("c", "checkbox", { options: [{ label: "A" }, { label: "B" }], defaultValue: ["A", "B"] })], false],
    ["a default naming a disabled option", [field("c", "radio", { options: [{ label: "A", disabled: true }, { label: "B" }], defaultValue: ["A"] })], false],
    ["a form field on a plain question", [{ id: "q", question: "?", options: [], required: true }], false],
    ["`other` on a select", [field("c", "select", { options: [{ label: "A" }], other: true })], false],
    ["a step of zero", [field("n", "number", { step: 0 })], false],
    ["an impossible date bound", [field("d", "date", { min: "2023-02-29" })], false],
    ["an empty list", [], false],
  ])("%s", (_name, questions, valid) => {
    expect(validateQuestions(questions) !== null).toBe(valid);
  });

  it("the card's form drops blank headers and trims descriptions", () => {
    const [question] = normalizeForCard([{ id: "q", question: "?", header: "  ", options: [{ label: "A", description: "  说明 \n" }] }])!;
    expect(question!.header).toBeUndefined();
    expect(question!.options[0]!.description).toBe("说明");
  });
});

describe("document content", () => {
  it.each([
    ['<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><defs><linearGradient id="g"><stop offset="0" stop-color="red"/></linearGradient></defs><rect width="10" height="10" fill="url(#g)"/><text x="1">标签</text></svg>', true],
    ['  <svg><circle r="2"/></svg>\n', true],
    ['<svg><a href="#x"/></svg>', false],
    ['<svg><rect href="#x"/></svg>', false],
    ['<svg><rect onclick="alert(1)"/></svg>', false],
    ['<svg></svg><svg></svg>', false],
    ['<svg><rect fill="url(http://evil.example/x)"/></svg>', false],
    ['<svg><rect fill="url(data:image/png;base64,AA)"/></svg>', false],
    ['<svg><rect fill="url(#bad id)"/></svg>', false],
    ['<svg xmlns="http://www.w3.org/1999/xhtml"/>', false],
    ['<svg><rect fill="red" fill="blue"/></svg>', false],
    ['<svg><rect fill=red/></svg>', false],
    ['<svg><rect id="a:b"/></svg>', false],
    ['<svg><script>alert(1)</script></svg>', false],
    ['<svg><g></svg>', false],
    ['<svg><g></rect></svg>', false],
    ['text<svg/>', false],
    ['<svg/>after', false],
    ['<svg>\u0001</svg>', false],
  ])("svg %s → %s", (markup, safe) => {
    expect(isSafeSvg(markup)).toBe(safe);
  });

  it.each([
    ["data:image/png;base64,iVBORw0KGgo=", true],
    ["data:image/vnd.microsoft.icon;base64,AAAB", true],
    ["data:image/svg+xml;base64,PHN2Zz4=", false],
    ["data:text/html;base64,PGI+", false],
    ["https://example.com/a.png", true],
    ["https://user:pw@example.com/a.png", false],
    ["javascript:alert(1)", false],
    ["file:///etc/passwd", false],
  ])("image src %s → %s", (src, allowed) => {
    expect(isAllowedImageSrc(src)).toBe(allowed);
  });
});

describe("form answers", () => {
  const number = form([field("n", "number", { min: 1, step: 0.5 })])[0]!;
  const date = form([field("d", "date", { min: "2020-01-01", max: "2030-12-31" })])[0]!;
  const single = form([field("c", "radio", { options: [{ label: "A" }, { label: "B" }], required: true, other: true })])[0]!;
  const email = form([field("e", "email", { required: true, minLength: 5 })])[0]!;
  const hidden = form([field("h", "hidden", { defaultValue: "token" })])[0]!;
  const url = form([field("u", "url")])[0]!;
  const text = (question: AskQuestion, input: string, timedOut = false) =>
    validateFormAnswer(question, { id: question.id, selectedOptions: [], customInput: input }, timedOut);

  it.each([
    [number, "2.5", null],
    [number, "2.2", "Must use increments of 0.5"],
    [number, "0.5", "Must be at least 1"],
    [number, "abc", "Enter a number"],
    [date, "2024-02-29", null],
    [date, "2023-02-29", "Use YYYY-MM-DD"],
    [date, "2019-12-31", "Must be on or after 2020-01-01"],
    [date, "2031-01-01", "Must be on or before 2030-12-31"],
    [email, "", "Required"],
    [email, "a@b", "Needs at least 5 characters"],
    [email, "not an email", "Enter an email address"],
    [url, "example.com", "Enter a full URL"],
    [hidden, "other", "Hidden value changed"],
  ] as const)("%#: %s → %s", (question, input, message) => {
    expect(text(question, input)).toBe(message);
  });

  it("a timed-out form skips Required and the format checks", () => {
    expect(text(email, "", true)).toBeNull();
    expect(text(email, "x", true)).toBeNull();
    expect(validateFormAnswer(single, { id: "c", selectedOptions: [] }, true)).toBeNull();
    expect(validateFormAnswer(single, { id: "c", selectedOptions: [] })).toBe("Required");
  });

  it("choice rules", () => {
    expect(validateFormAnswer(single, { id: "c", selectedOptions: ["A", "B"] })).toBe("Choose only one option");
    expect(validateFormAnswer(single, { id: "c", selectedOptions: ["Z"] })).toBe("Choose from the available options");
    expect(validateFormAnswer(single, { id: "c", selectedOptions: [], customInput: "自填" })).toBeNull();
    expect(validateFormAnswer(single, { id: "other", selectedOptions: [] })).toBe("Invalid answer");
  });

  it("a failing pattern shows its first 39 characters", () => {
    const pattern = `[a-z]{3}${"x".repeat(40)}`;
    const [patterned] = form([field("p", "text", { pattern })]);
    const message = validateFormAnswer(patterned!, { id: "p", selectedOptions: [], customInput: "ABC" }, false, () => false);
    expect(message).toBe(`Must match ${pattern.slice(0, 39)}…`);
    // Without a verdict (the guarded check has not answered, or ran over) the pattern is ignored.
    expect(validateFormAnswer(patterned!, { id: "p", selectedOptions: [], customInput: "ABC" })).toBeNull();
  });
});

describe("answer building", () => {
  const plain: AskQuestion[] = form([
    { id: "one", question: "一个？", options: [{ label: "A" }, { label: "B" }] },
    { id: "many", question: "多个？", multi: true, options: [{ label: "X" }, { label: "Y" }] },
  ]);

  it("splits options from custom text and keeps the order of the questions", () => {
    expect(buildAnswer(plain, [["自己写"], ["X", "Y"]])).toEqual({
      answers: [{ id: "one", selectedOptions: [], customInput: "自己写" }, { id: "many", selectedOptions: ["X", "Y"] }],
    });
  });

  it("text controls fall back to their default and mark a timed-out payload", () => {
    const questions = form([field("t", "text", { defaultValue: "默认" }), field("c", "checkbox", { multi: true, options: [{ label: "A", value: "a" }] })]);
    expect(buildAnswer(questions, [[], ["a"]], true)).toEqual({
      answers: [{ id: "t", selectedOptions: [], customInput: "默认" }, { id: "c", selectedOptions: ["a"] }],
      timedOut: true,
    });
  });

  it.each([
    ["Question count changed", () => buildAnswer(plain, [["A"]])],
    ["Only one text answer is supported per control", () => buildAnswer(form([field("t", "text")]), [["a", "b"]])],
    ["Only one custom answer is supported per question", () => buildAnswer(plain, [["甲", "乙"], []])],
    ["Only one custom answer is supported per question", () => buildAnswer(form([field("c", "radio", { options: [{ label: "A" }] })]), [["自填"]])],
    ["Invalid ask answer", () => buildAnswer(plain, [["A", "B"], []])],
    ["Invalid ask answer", () => buildAnswer(form([field("n", "number", { min: 1 })]), [["0"]])],
  ])("%s", (message, build) => {
    expect(build).toThrow(AnswerBuildError);
    expect(build).toThrow(message);
  });

  it("the payload check refuses shapes a card never builds", () => {
    const ok = { answers: [{ id: "one", selectedOptions: ["A"] }, { id: "many", selectedOptions: [] }] };
    expect(checkPayload(plain, ok)).toBe(true);
    expect(checkPayload(plain, { ...ok, timedOut: false })).toBe(false);
    expect(checkPayload(plain, { answers: [ok.answers[1], ok.answers[0]] })).toBe(false);
    expect(checkPayload(plain, { answers: [{ id: "one", selectedOptions: ["A", "A"] }, ok.answers[1]] })).toBe(false);
    expect(checkPayload(plain, { answers: [{ id: "one", selectedOptions: [], customInput: 3 }, ok.answers[1]] })).toBe(false);
  });
});
