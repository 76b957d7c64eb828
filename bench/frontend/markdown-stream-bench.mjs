#!/usr/bin/env node
// Streaming a long reply through the Markdown block parser: a 200 KB reply (headings, prose with
// paths and math, lists, tables, code) pushed 5 characters at a time, as the transcript does
// while it streams. Reports the characters lexed as a multiple of the text (goal: under 10×: only
// the tail is lexed again) and the total time beside one lex and render of the whole text (the
// baseline of the same run).
// Run from frontend/: `npm run bench` (or `node ../bench/frontend/markdown-stream-bench.mjs`).
import { performance } from "node:perf_hooks";
import { importFrontendPackage, loadFrontendModule } from "./bench-support.mjs";

const TEXT_BYTES = Number(process.env.BENCH_TEXT_BYTES ?? 200_000);
const STEP = 5;


function reply(bytes) {
  const sections = [];
  let length = 0;
  for (let i = 0; length < bytes; i += 1) {
    const section = [
      `## 第 ${i} 步：调整 src/module${i}/index.ts`,
      "",
      `修改了 src/module${i}/index.ts:${i + 10} 与 \`lib/util${i}.js\`，复杂度为 $O(n \\log n)$，详见 [说明](docs/step${i}.md)。`,
      "",
      `- 第一项：处理 ${i} 个请求`,
      `- 第二项：**重试** 与 _退避_`,
      "",
      "| 名称 | 数量 |",
      "| --- | --- |",
      `| 请求 | ${i * 3} |`,
      "",
      "```ts",
      ...Array.from({ length: 12 }, (_, line) => `const value${line} = compute(${i}, ${line}); // 第 ${line} 行`),
      "```",
      "",
    ].join("\n");
    sections.push(section);
    length += section.length;
  }
  return sections.join("\n").slice(0, bytes);
}

const { createBlockParser } = await loadFrontendModule("src/conversation/markdown/blockParser.ts", { jsx: true });
// The sanitiser needs a DOM; Node has none (set after the build, which must not see one).
const { JSDOM } = await importFrontendPackage("jsdom");
const { window } = new JSDOM("<!doctype html><html><body></body></html>");
Object.assign(globalThis, { window, document: window.document, DOMParser: window.DOMParser, Node: window.Node });
const text = reply(TEXT_BYTES);

function streamOnce() {
  const parser = createBlockParser();
  let lexed = 0;
  let blocks = [];
  const start = performance.now();
  for (let end = STEP; end < text.length + STEP; end += STEP) {
    blocks = parser.push(text.slice(0, Math.min(end, text.length)));
    lexed += parser.lastLexed;
  }
  return { ms: performance.now() - start, lexed, blocks: blocks.length };
}

function wholeOnce() {
  const parser = createBlockParser();
  const start = performance.now();
  const blocks = parser.push(text);
  return { ms: performance.now() - start, blocks: blocks.length };
}

wholeOnce(); // warm-up (compilation)
const wholeRuns = Array.from({ length: 5 }, wholeOnce).sort((a, b) => a.ms - b.ms);
const whole = wholeRuns[2];
const stream = streamOnce();
if (!(whole.ms > 0) || !(stream.ms > 0) || stream.blocks !== whole.blocks) {
  throw new Error(`implausible run: whole ${whole.ms} ms / ${whole.blocks} blocks, stream ${stream.ms} ms / ${stream.blocks} blocks`);
}

console.log(JSON.stringify({
  textChars: text.length,
  pushes: Math.ceil(text.length / STEP),
  blocks: stream.blocks,
  lexedOverText: Number((stream.lexed / text.length).toFixed(2)),
  streamTotalMs: Number(stream.ms.toFixed(1)),
  wholeTextMs: Number(whole.ms.toFixed(1)),
  streamOverWhole: Number((stream.ms / whole.ms).toFixed(1)),
  goal: "lexedOverText under 10",
}, null, 2));
