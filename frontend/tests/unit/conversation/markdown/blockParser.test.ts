// @vitest-environment jsdom
// Streaming text through the block parser: only the tail is lexed again and finished blocks are
// handed back unchanged.
import { describe, expect, it } from "vitest";
import { createBlockParser, isClosedFence } from "../../../../src/conversation/markdown/blockParser";

// Mostly code, which is not rendered to HTML before it shows, so the fixture stays quick to build.
function longReply(bytes: number): string {
  const parts: string[] = [];
  let length = 0;
  for (let i = 0; length < bytes; i++) {
    const code = Array.from({ length: 40 }, (_, line) => `const value${line} = compute(${i}, ${line});`).join("\n");
    const part = `## 第 ${i} 节 src/mod${i}.ts\n\n\`\`\`ts\n${code}\n\`\`\`\n\n`;
    parts.push(part);
    length += part.length;
  }
  return parts.join("");
}

describe("block parser", () => {
  it("lexes only the last block plus the pushed characters and keeps earlier blocks", () => {
    const parser = createBlockParser();
    const text = longReply(200_000);
    const before = parser.push(text);
    expect(parser.lastLexed).toBe(text.length);
    const after = parser.push(text + "tail words");
    const lastRaw = before[before.length - 1]!.raw;
    expect(parser.lastLexed).toBeLessThanOrEqual(lastRaw.length + 2 + 10);
    expect(after.length).toBe(before.length + 1);
    after.slice(0, -2).forEach((block, index) => expect(block).toBe(before[index]));
  });

  it("grows an open code fence without lexing it again, giving what a full lex gives", () => {
    const text = [
      "Intro with src/a.ts:3.",
      "",
      "```py",
      "def f(x):",
      "",
      "    return `x` + ``y``",
      "~~ not a fence",
      "",
      "",
      "```",
      "",
      "~~~",
      "```not closing",
      "tail",
      "~~~",
      "",
      "```",
      "open to the end",
      "",
    ].join("\n");
    const streamed = createBlockParser();
    let lexed = 0;
    for (let end = 1; end <= text.length; end += 3) {
      const prefix = text.slice(0, end);
      const blocks = streamed.push(prefix);
      lexed += streamed.lastLexed;
      const fresh = createBlockParser().push(prefix);
      expect(blocks.map(({ key, raw, code }) => ({ key, raw, code }))).toEqual(fresh.map(({ key, raw, code }) => ({ key, raw, code })));
    }
    expect(lexed).toBeLessThan(text.length * 8);
  });

  it("lexes everything again when the text does not continue the previous one, and resets on empty text", () => {
    const parser = createBlockParser();
    parser.push("# a\n\nbody");
    parser.push("# b\n\nbody");
    expect(parser.lastLexed).toBe(9);
    expect(parser.push("")).toEqual([]);
    expect(parser.lastLexed).toBe(0);
  });

  it("keys blocks by position, reuses them by raw text and turns fences into code blocks", () => {
    const parser = createBlockParser();
    const open = parser.push("intro\n\n```Python \nprint(1)\n");
    expect(open.map((block) => block.key)).toEqual(["b_0", "b_1"]);
    expect(open[1]!.code).toEqual({ lang: "python", code: "print(1)", closed: false });
    const closed = parser.push("intro\n\n```Python \nprint(1)\n```");
    expect(closed[0]).toBe(open[0]);
    expect(closed[1]!.code).toMatchObject({ closed: true });
    expect(closed[1]!.html).toBe("");
  });

  it.each([
    ["```js\nx\n```", true],
    ["~~~\nx\n~~~  \n\n", true],
    ["````\nx\n```", false],
    ["```js\nx", false],
  ])("a fence %j is closed: %s", (raw, closed) => expect(isClosedFence(raw)).toBe(closed));
});
