#!/usr/bin/env node
// Session store throughput: 2,000 streamed assistant messages (100,000 text deltas and 2,000
// message ends) applied through `applyEvent`, with one delta flush per simulated frame, reported
// beside `JSON.parse` of the same events (the baseline measured in the same run).
// Run from frontend/: `npm run bench` (or `node ../bench/frontend/session-store-bench.mjs`).
import { best as bestOf, loadFrontendModule } from "./bench-support.mjs";

const MESSAGES = Number(process.env.BENCH_MESSAGES ?? 2_000);
const DELTAS_PER_MESSAGE = 50;
const EVENTS_PER_FRAME = 100;
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 5);

function recordEvents() {
  const texts = [];
  let ts = 1;
  const event = (type, data) => ({ type, sessionId: "ses_1", ts: ts++, data });
  for (let m = 0; m < MESSAGES; m += 1) {
    const id = `msg_${m}`;
    texts.push(JSON.stringify(event("message.start", { id, role: "assistant", createdAt: m, parts: [] })));
    let full = "";
    for (let d = 0; d < DELTAS_PER_MESSAGE; d += 1) {
      const delta = d % 5 === 0 ? `你好 ${d} ` : `token ${d} `;
      full += delta;
      texts.push(JSON.stringify(event("message.delta", { messageId: id, partId: "p1", partType: "text", delta })));
    }
    const parts = [{ id: "p1", kind: "text", text: full }];
    texts.push(JSON.stringify(event("message.end", { id, role: "assistant", createdAt: m, parts, usage: { outputTokens: 120 } })));
  }
  return texts;
}

const { createSessionRuntimeStore } = await loadFrontendModule("src/conversation/session/index.ts");
const texts = recordEvents();
const events = texts.map((text) => JSON.parse(text));
const deltas = events.filter((e) => e.type === "message.delta").length;
const ends = events.filter((e) => e.type === "message.end").length;

const store = bestOf(() => {
  const frames = [];
  let flushes = 0;
  const instance = createSessionRuntimeStore("ses_1", {
    now: () => 0,
    scheduleFrame: (run) => frames.push(run),
    toastFn: () => {},
  });
  for (let i = 0; i < events.length; i += 1) {
    instance.applyEvent(events[i]);
    if ((i + 1) % EVENTS_PER_FRAME === 0) {
      for (const run of frames.splice(0)) {
        run();
        flushes += 1;
      }
    }
  }
  for (const run of frames.splice(0)) run();
  const last = instance.getMessage(`msg_${MESSAGES - 1}`);
  const messages = instance.timeline().length;
  instance.dispose();
  return { flushes, messages, lastLength: last?.parts[0]?.text.length ?? 0 };
}, ROUNDS);
if (store.result.messages !== MESSAGES || store.result.lastLength === 0) {
  throw new Error(`store ended with ${store.result.messages} messages, last text ${store.result.lastLength} characters`);
}

const parse = bestOf(() => {
  let count = 0;
  for (const text of texts) if (JSON.parse(text).type) count += 1;
  return count;
}, ROUNDS);

const report = {
  events: events.length,
  deltas,
  messageEnds: ends,
  flushes: store.result.flushes,
  store: { ms: Number(store.ms.toFixed(1)), eventsPerSec: Math.round(events.length / (store.ms / 1000)) },
  jsonParseBaseline: { ms: Number(parse.ms.toFixed(1)), eventsPerSec: Math.round(events.length / (parse.ms / 1000)) },
  storeTimeOverJsonParse: Number((store.ms / parse.ms).toFixed(2)),
  goal: "storeTimeOverJsonParse within 10",
};
console.log(JSON.stringify(report, null, 2));
