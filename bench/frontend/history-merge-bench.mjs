#!/usr/bin/env node
// Loading older history: 200 older pages of 50 messages merged one after another into one store
// (10,000 messages in the end). Reports the median time per page of the last 20 pages beside
// the first 20 (the baseline of the same run): the cost of a page must not grow with the store.
// Run from frontend/: `npm run bench` (or `node ../bench/frontend/history-merge-bench.mjs`).
import { performance } from "node:perf_hooks";
import { loadFrontendModule } from "./bench-support.mjs";

const PAGES = Number(process.env.BENCH_PAGES ?? 200);
const PAGE_SIZE = 50;
const WINDOW = 20;
// The windows last a few milliseconds each, so a loaded machine can swing one run; the median
// of seven is steady.
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 7);

/** Page `index` counted from the newest (0); messages oldest first, alternating user and assistant. */
function page(index) {
  const messages = [];
  for (let i = 0; i < PAGE_SIZE; i += 1) {
    const n = (PAGES - index) * PAGE_SIZE + i;
    const user = i % 2 === 0;
    messages.push({
      id: `msg_${n}`,
      role: user ? "user" : "assistant",
      createdAt: n,
      parts: [{ id: "p1", kind: "text", text: user ? `问题 ${n}` : `回答 ${n}：`.padEnd(200, "字") }],
    });
  }
  const answer = { messages, busy: false, tools: [], subagents: [] };
  if (index < PAGES) answer.nextCursor = `cur_${index + 1}`;
  return answer;
}

const { createSessionRuntimeStore } = await loadFrontendModule("src/conversation/session/index.ts");
const pages = Array.from({ length: PAGES + 1 }, (_, index) => page(index));

async function run() {
  const store = createSessionRuntimeStore("ses_1", {
    now: () => 0,
    scheduleFrame: (task) => task(),
    toastFn: () => {},
    sessionFn: async () => ({}),
    todosFn: async () => [],
    pendingPermissionsFn: async () => [],
    pendingQuestionsFn: async () => [],
    fetchLastPage: async () => pages[0],
    fetchOlder: async (_id, cursor) => pages[Number(cursor.slice(4))],
  });
  await store.loadInitial();
  const times = [];
  for (let i = 0; i < PAGES; i += 1) {
    const start = performance.now();
    await store.loadOlder();
    times.push(performance.now() - start);
  }
  const messages = store.timeline().length;
  store.dispose();
  return { times, messages };
}

// One warm-up run (compilation), then the median of the measured runs.
await run();
const results = [];
for (let round = 0; round < ROUNDS; round += 1) {
  const result = await run();
  if (result.messages !== (PAGES + 1) * PAGE_SIZE) throw new Error(`store ended with ${result.messages} messages`);
  // The median page of each window: one page that meets a collection pause or a busy neighbour
  // on the machine says nothing about how the cost of a page grows.
  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  const first = median(result.times.slice(0, WINDOW));
  const last = median(result.times.slice(-WINDOW));
  if (!(first > 0) || !(last > 0)) throw new Error("page times did not register");
  results.push({ first, last, ratio: last / first, messages: result.messages });
}
results.sort((a, b) => a.ratio - b.ratio);
const best = results[Math.floor(results.length / 2)];

console.log(JSON.stringify({
  pages: PAGES,
  pageSize: PAGE_SIZE,
  messages: best.messages,
  firstPagesMsPerPage: Number(best.first.toFixed(3)),
  lastPagesMsPerPage: Number(best.last.toFixed(3)),
  lastOverFirst: Number(best.ratio.toFixed(2)),
  goal: "lastOverFirst within 2",
}, null, 2));
