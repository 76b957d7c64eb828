#!/usr/bin/env node
// Event-stream reader throughput on a recorded stream of 100,000 small frames, reported beside
// JSON.parse of the same payloads alone (the baseline measured in the same run).
// Run from frontend/: `npm run bench` (or `node ../bench/frontend/sse-reader-bench.mjs`).
import { best as bestOf, loadFrontendModule } from "./bench-support.mjs";

const FRAMES = Number(process.env.BENCH_FRAMES ?? 100_000);
const CHUNK_BYTES = 16 * 1024;
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 5);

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

const { SseFrameReader } = await loadFrontendModule("src/foundation/sse/frameReader.ts");
const { payloads, chunks, bytes } = recordStream();

const reader = bestOf(() => {
  const instance = new SseFrameReader();
  let frames = 0;
  for (const chunk of chunks) frames += instance.feed(chunk).length;
  return frames + instance.finish().length;
}, ROUNDS);
if (reader.result !== FRAMES) throw new Error(`reader produced ${reader.result} frames, expected ${FRAMES}`);

const payloadBytes = payloads.reduce((sum, p) => sum + Buffer.byteLength(p), 0);
const parse = bestOf(() => {
  let count = 0;
  for (const payload of payloads) if (JSON.parse(payload).seq) count += 1;
  return count;
}, ROUNDS);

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
