// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import {
  AUTOCOMPLETE_DEFAULTS, cleanGhostAnswer, cleanPolishAnswer, createGhostController, GhostCache, loadAutocompleteConfig,
  nextGhostWord, normaliseAutocompleteConfig, reloadAutocompleteFlag, requestPolish, resetAutocompleteConfigForTests, runPolish,
} from "../../../src/conversation/composer/ghost";
import { resetToastsForTests, toastList } from "../../../src/foundation/ui/toast";
import { createManualClock, until } from "../../support/manualClock";
import { useFakeEngine } from "./engineFixture";

const { fakes, aids } = useFakeEngine();
const completions = async () => (await fakes().requests("engine")).filter((request) => request.path === "/agent/aux/complete");

describe("cleaning answers", () => {
  it.each([
    ["。然后去吃饭", "今天天气很好", "然后去吃饭"],
    ["很好，我们出去走走吧。明天再说。", "今天天气很好", "，我们出去走走吧。".slice(1)],
    ["天气很好，出门吧", "今天天气", "很好，出门吧"],
    ["first line\nsecond", "x", "first line"],
    ["！", "好", ""],
    ["  …— 好的!  Next?", "ok", "好的!"],
  ])("%j after %j shows %j", (answer, typed, shown) => {
    expect(cleanGhostAnswer(answer, typed)).toBe(shown);
  });

  it("keeps as many sentences as configured", () => {
    expect(cleanGhostAnswer("一。二？三！", "x", 2)).toBe("一。二？");
  });

  it("cuts a polish answer before the echoed following sentence and drops an echoed preceding tail", () => {
    const before = "第一句话在这里写着。";
    const after = "后面的句子不要被复述出来。";
    expect(cleanPolishAnswer(`  更好的中间句。${after}  `, before, after)).toBe("更好的中间句。");
    expect(cleanPolishAnswer(`${before}更好的中间句。`, before, after)).toBe("更好的中间句。");
    expect(cleanPolishAnswer("短句。", "短", "后")).toBe("短句。");
  });
});

describe("configuration", () => {
  it.each([
    [{ debounceMs: 1e999, maxChars: -5, minChars: "x" }, {}],
    [{ debounceMs: Number.NaN, maxSentence: 0.5, contextTurns: -1, includeLastReply: "no" }, {}],
    [{ debounceMs: 0, maxChars: 10.5, maxSentence: 2.9, contextTurns: 3.2, minChars: 1, includeLastReply: false },
      { debounceMs: 0, maxChars: 10.5, maxSentence: 2, contextTurns: 3, minChars: 1, includeLastReply: false }],
  ])("%j reads as the defaults with %j", (raw, expected) => {
    expect(normaliseAutocompleteConfig(raw)).toEqual({ ...AUTOCOMPLETE_DEFAULTS, ...expected });
  });

  it("reads the engine's answer once; 1e999 in its JSON falls back to the default delay", async () => {
    resetAutocompleteConfigForTests();
    await aids({ auxConfig: { autocomplete: { debounceMs: 1e999, minChars: 3 } } });
    const [first, second] = await Promise.all([loadAutocompleteConfig(), loadAutocompleteConfig()]);
    expect(first).toBe(second);
    expect(first).toMatchObject({ debounceMs: 1500, minChars: 3 });
    expect((await fakes().requests("engine")).filter((request) => request.path === "/agent/aux/config")).toHaveLength(1);
  });
});

describe("ghost cache and words", () => {
  it("reuses a cached completion for longer typed texts and evicts the least recently used", () => {
    const cache = new GhostCache(2);
    cache.store("你好", "世界和平");
    expect(cache.lookup("你好世界")).toEqual({ kind: "hit", completion: "和平", query: "你好" });
    expect(cache.lookup("你好世界和平")).toEqual({ kind: "suppress", query: "你好" });
    expect(cache.lookup("你好啊")).toEqual({ kind: "miss" });
    cache.store("b", "xx");
    cache.lookup("你好");
    cache.store("c", "yy");
    expect(cache.lookup("b")).toEqual({ kind: "miss" });
    expect(cache.size).toBe(2);
  });

  it.each([
    [", next words", ", next "],
    ["我们一起去", "我们"],
  ])("next word of %j is %j", (ghost, word) => {
    expect(nextGhostWord(ghost)).toBe(word);
  });

  it.each([
    ["  hello world", "  hello"],
    ["我们一起去公园", "我们一起"],
    ["，好", "，"],
  ])("without a segmenter the next word of %j is %j", (ghost, word) => {
    expect(nextGhostWord(ghost, null)).toBe(word);
  });
});

describe("ghost completion against the engine", () => {
  function controller(clock = createManualClock()) {
    resetAutocompleteConfigForTests();
    const ghost = createGhostController({ clock, config: () => AUTOCOMPLETE_DEFAULTS });
    return { clock, ghost };
  }

  it("asks once 1,500 ms after typing stops, reuses the answer while its start is typed, and Escape suppresses it", async () => {
    await aids({ replies: { autocomplete: { text: "。我们出去走走吧" } } });
    const { clock, ghost } = controller();
    for (const text of ["今天", "今天天气", "今天天气很好"]) {
      ghost.onText(text, "", true);
      await clock.advance(700);
    }
    expect(await completions()).toHaveLength(0);
    await clock.advance(800);
    await until(() => ghost.ghost() === "我们出去走走吧");
    const [asked] = await completions();
    expect(asked!.body).toMatchObject({ task: "autocomplete", user: "我正在输入：今天天气很好" });

    ghost.onText("今天天气很好我们", "", true);
    expect(ghost.ghost()).toBe("出去走走吧");
    expect(ghost.take("all")).toBe("出去走走吧");
    ghost.reject();
    expect(ghost.ghost()).toBe("");
    for (const text of ["今天天气很好我们", "今天天气很好我们出去"]) {
      ghost.onText(text, "", true);
      expect(ghost.ghost()).toBe("");
    }
    await clock.advance(5_000);
    expect(await completions()).toHaveLength(1);
  });

  it("drops an answer for an older text and sends the context's last maxChars characters", async () => {
    await aids({ replies: { autocomplete: [{ text: "旧的回答", delayMs: 200 }, { text: "新的回答" }] } });
    const { clock, ghost } = controller();
    ghost.onText("第一段文字", "x".repeat(900) + "上下文", true);
    await clock.advance(1500);
    await fakes().requestsSeen("engine", "POST", "/agent/aux/complete");
    ghost.onText("第二段文字", "", true);
    await clock.advance(1500);
    await until(() => ghost.ghost() === "新的回答");
    const [first] = await completions();
    const user = (first!.body as { user: string }).user;
    expect(user.startsWith("对话上下文：\n")).toBe(true);
    expect(user).toContain("上下文\n\n我正在输入：第一段文字");
    expect(user.length).toBe("对话上下文：\n".length + 800 + "\n\n我正在输入：第一段文字".length);
  });

  it("makes no call when switched off or below the minimum length", async () => {
    localStorage.setItem("zuvi:agent-autocomplete", "false");
    reloadAutocompleteFlag();
    const { clock, ghost } = controller();
    ghost.onText("足够长的文字", "", true);
    localStorage.removeItem("zuvi:agent-autocomplete");
    reloadAutocompleteFlag();
    ghost.onText("a", "", true);
    ghost.onText("suppressed text", "", false);
    await clock.advance(3_000);
    expect(clock.pendingDelays()).toEqual([]);
    expect(await completions()).toHaveLength(0);
  });
});

describe("polish", () => {
  const text = "开头的句子写在这里。需要美化的句子。后面的句子不要被复述出来。";
  const start = text.indexOf("需要");
  const end = text.indexOf("后面");

  it("replaces the selection, cutting the echoed following sentence", async () => {
    await aids({ replies: { polish: { text: "更通顺的句子。后面的句子不要被复述出来。" } } });
    const result = await runPolish({ text, start, end, contextTurns: ["", "上一条回复"] });
    expect(result).toEqual({ text: text.slice(0, start) + "更通顺的句子。" + text.slice(end), start, end: start + 7 });
    const [asked] = await completions();
    expect(asked!.body).toMatchObject({
      task: "polish",
      user: "请美化这段文字：\n需要美化的句子。\n\n最近对话上下文（仅供语气参照，禁止复述）：\n上一条回复",
    });
  });

  it("gives up after 8 s with polish.timeout and toasts the failure; an empty answer is polish.empty", async () => {
    resetToastsForTests();
    await aids({ replies: { polish: [{ text: "太迟了", delayMs: 60_000 }, { text: "  " }] } });
    const clock = createManualClock();
    const late = requestPolish({ text, start, end }, { clock });
    const failure = expect(late).rejects.toThrow("polish.timeout");
    await fakes().requestsSeen("engine", "POST", "/agent/aux/complete");
    await clock.advance(7_999);
    await clock.advance(1);
    await failure;
    await expect(requestPolish({ text, start, end })).rejects.toThrow("polish.empty");
    await aids({ replies: { polish: { text: "" } } });
    expect(await runPolish({ text, start, end })).toBeNull();
    expect(toastList().map((toast) => toast.text)).toEqual(["美化失败，请稍后重试"]);
  });
});
