#!/usr/bin/env node
// Event-stream reader throughput on a recorded stream of 100,000 small frames, reported beside
// JSON.parse of the same payloads alone (the baseline measured in the same run).
// Run from frontend/: `npm run bench` (or `node ../bench/frontend/sse-reader-bench.mjs`).
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const FRAMES = Number(process.env.BENCH_FRAMES ?? 100_000);
const CHUNK_BYTES = 16 * 1024;
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 5);

const frontend = fileURLToPath(new URL("../../frontend/", import.meta.url));
const requireFromFrontend = createRequire(join(frontend, "package.json"));

async function loadReader() {
  const { build } = await import(pathToFileURL(requireFromFrontend.resolve("vite")).href);
  const out = mkdtempSync(join(tmpdir(), "zuvi-bench-"));
  await build({
    configFile: false,
    logLevel: "silent",
    build: {
      outDir: out,
      emptyOutDir: true,
      minify: false,
      lib: { entry: join(frontend, "src/foundation/sse/frameReader.ts"), formats: ["es"], fileName: () => "reader.mjs" },
    },
  });
  const module = await import(pathToFileURL(join(out, "reader.mjs")).href);
  rmSync(out, { recursive: true, force: true });
  return module.SseFrameReader;
}

function recordStream() {
  const payloads = [];
  let text = "";
  for (let seq = 1; seq <= FRAMES; seq += 1) {
    const payload = JSON.stringify({ type: "message.part.delta", seq, boot: "boot-1", sessionId: "ses_1", delta: `token ${seq} 世界` });
    payloads.push(payload);
    text += seq % 10 === 0 ? `: keep-alive\r\nid: ${seq}\r\ndata: ${payload}\r\n\r\n` : `id: ${seq}\ndata: ${payload}\n\n`;
  }
  const bytes = new TextEncoder().encode(text);
  const chunks = [];
  for (let at = 0; at < bytes.length; at += CHUNK_BYTES) chunks.push(bytes.subarray(at, at + CHUNK_BYTES));
  return { payloads, chunks, bytes: bytes.length };
}

function best(fn) {
  let fastest = Infinity;
  let result;
  for (let round = 0; round < ROUNDS; round += 1) {
    const start = process.hrtime.bigint();
    result = fn();
    fastest = Math.min(fastest, Number(process.hrtime.bigint() - start) / 1e6);
  }
  return { ms: fastest, result };
}

const SseFrameReader = await loadReader();
const { payloads, chunks, bytes } = recordStream();

const reader = best(() => {
  const instance = new SseFrameReader();
  let frames = 0;
  for (const chunk of chunks) frames += instance.feed(chunk).length;
  return frames + instance.finish().length;
});
if (reader.result !== FRAMES) throw new Error(`reader produced ${reader.result} frames, expected ${FRAMES}`);

const payloadBytes = payloads.reduce((sum, p) => sum + Buffer.byteLength(p), 0);
const parse = best(() => {
  let count = 0;
  for (const payload of payloads) if (JSON.parse(payload).seq) count += 1;
  return count;
});

const mb = (n) => n / (1024 * 1024);
const report = {
  frames: FRAMES,
  streamMiB: Number(mb(bytes).toFixed(2)),
  reader: {
    ms: Number(reader.ms.toFixed(1)),
    mbPerSec: Number((mb(bytes) / (reader.ms / 1000)).toFixed(1)),
    framesPerSec: Math.round(FRAMES / (reader.ms / 1000)),
  },
  jsonParseBaseline: {
    ms: Number(parse.ms.toFixed(1)),
    mbPerSec: Number((mb(payloadBytes) / (parse.ms / 1000)).toFixed(1)),
    framesPerSec: Math.round(FRAMES / (parse.ms / 1000)),
  },
  readerTimeOverJsonParse: Number((reader.ms / parse.ms).toFixed(2)),
};
console.log(JSON.stringify(report, null, 2));
