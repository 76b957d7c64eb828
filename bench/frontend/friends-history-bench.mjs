#!/usr/bin/env node
// A friend's thread refreshed while 3,000 messages are held and one of them changed: the page
// read and joined so that unchanged messages keep their identity, against reading the same page
// and plainly replacing the held list with it (the baseline, measured in the same run). Reports
// the ratio and how many message objects kept their identity (all but the changed one).
// Run from frontend/: `npm run bench` (or `node ../bench/frontend/friends-history-bench.mjs`).
import { best, loadFrontendModule } from "./bench-support.mjs";

const HELD = 3_000;
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 7);
const RUNS_PER_ROUND = Number(process.env.BENCH_RUNS ?? 20);
const CHANGED_SEQ = 1_500;

const { joinHistoryPage, readHistoryPage } = await loadFrontendModule("src/friends/workspace/historyPaging.ts");

/** Message `seq` with every field a thread reads, as the daemon sends it. */
function message(seq) {
  const out = seq % 2 === 0;
  return {
    seq, conversation: "device:20001:10001:dev-1", peer: "20001", direction: out ? "out" : "in", kind: "device.text",
    requestId: `req-${seq}`, clientRequestKey: out ? `key-${seq}` : undefined, text: `第 ${seq} 条消息：`.padEnd(120, "字"),
    createdAt: new Date(Date.UTC(2026, 11, 1) + seq * 60_000).toISOString(), read: true, peerRead: out, state: "delivered",
    routing: { source: { conversationKind: "agent", accountId: "20001", deviceId: "dev-1", sessionId: `ses-${seq % 7}` }, target: { mode: "continue", sessionId: `ses-${seq % 7}` } },
    agent: { type: out ? "request" : "receipt", sessionId: `ses-${seq % 7}` },
    attachments: seq % 10 === 0 ? [{ id: `att-${seq}`, name: "报告.pdf", size: 1024 * seq, digest: "ab".repeat(32) }] : [],
    attachmentStates: seq % 10 === 0 ? { [`att-${seq}`]: { state: "ready", receivedBytes: 1024 * seq } } : {},
  };
}

const thread = Array.from({ length: HELD }, (_, n) => message(n + 1));
// The refreshed answer: fresh objects (as parsed from the network), newest first, one changed.
const answerText = JSON.stringify({
  items: [...thread].reverse().map((m) => (m.seq === CHANGED_SEQ ? { ...m, state: "partial", peerRead: true } : m)),
  nextBefore: null,
  nextAfter: null,
  through: HELD,
});
const held = { messages: readHistoryPage(JSON.parse(answerText.replace('"partial"', '"delivered"'))).messages, before: null, after: null, awayFromLatest: false };
// Answers are only read, never changed: a few parsed copies serve every run.
const answers = Array.from({ length: 4 }, () => JSON.parse(answerText));
let next = 0;
const context = { mode: "refresh", first: false, forced: false, atBottom: true };

const perRun = (fn) => {
  const { ms, result } = best(() => {
    let last;
    for (let run = 0; run < RUNS_PER_ROUND; run += 1) last = fn(answers[next++ % answers.length]);
    return last;
  }, ROUNDS);
  return { ms: ms / RUNS_PER_ROUND, result };
};

const merge = perRun((answer) => joinHistoryPage(held, readHistoryPage(answer), context));
const replace = perRun((answer) => ({ ...held, messages: readHistoryPage(answer).messages }));
if (!(merge.ms > 0 && replace.ms > 0)) throw new Error("timer resolution too coarse for a figure");

const kept = merge.result.messages.filter((m, n) => m === held.messages[n]).length;
const changed = merge.result.messages.find((m) => m.seq === CHANGED_SEQ);
if (merge.result.messages.length !== HELD || kept !== HELD - 1 || changed.state !== "partial") {
  throw new Error(`merge kept ${kept} of ${merge.result.messages.length} messages; the changed one reads ${changed?.state}`);
}
console.log(JSON.stringify({
  heldMessages: HELD,
  changedMessages: 1,
  keptIdentity: kept,
  merge: { ms: Number(merge.ms.toFixed(3)) },
  plainReplaceBaseline: { ms: Number(replace.ms.toFixed(3)) },
  mergeTimeOverPlainReplace: Number((merge.ms / replace.ms).toFixed(2)),
}, null, 2));
