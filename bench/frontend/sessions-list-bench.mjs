#!/usr/bin/env node
// Sessions list merge: a 10,000-summary list answer merged into a 10,000-entry store, then the
// workspace groups, their snapshot and the rows built, beside a plain `Map` build of the same
// summaries (the baseline measured in the same run).
// Run from frontend/: `npm run bench` (or `node ../bench/frontend/sessions-list-bench.mjs`).
import { best as bestOf, loadFrontendModule } from "./bench-support.mjs";

const SESSIONS = Number(process.env.BENCH_SESSIONS ?? 10_000);
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 5);
const NOW = 1_800_000_000_000;

const { SessionListStore } = await loadFrontendModule("src/workspace/sessions/sessionListStore.ts");
const groupsModule = await loadFrontendModule("src/workspace/sessions/groups.ts");
const { buildWorkspaceGroups, takeGroupSnapshot, workspaceRows } = groupsModule;

const summary = (i, updatedAt) => ({
  id: `ses_${i}`, title: `会话 ${i}`, status: i % 7 === 0 ? "busy" : "idle", workspace: `/work/project-${i % 40}`,
  createdAt: NOW - i * 60_000, updatedAt,
});
const stored = Array.from({ length: SESSIONS }, (_, i) => summary(i, NOW - i * 60_000));
const answer = Array.from({ length: SESSIONS }, (_, i) => summary(i, NOW - i * 60_000 + 1_000));
const state = { current: "/work/project-0", recents: ["/work/project-0", "/work/project-1"], meta: {} };
const keyOf = (path) => path;

const merge = bestOf(() => {
  const store = SessionListStore.mergeList(SessionListStore.create(stored, 0), answer, 0);
  const groups = buildWorkspaceGroups(SessionListStore.list(store), state, keyOf);
  const snapshot = takeGroupSnapshot(groups, NOW);
  const rows = workspaceRows(groups, snapshot, { pinned: () => false, expandedGroups: new Set(), showHiddenWorkspaces: true, loaded: true });
  return { entries: store.entries.size, rows: rows.length };
}, ROUNDS);
if (merge.result.entries !== SESSIONS || merge.result.rows === 0) throw new Error(`merge ended with ${JSON.stringify(merge.result)}`);

const baseline = bestOf(() => {
  const map = new Map();
  for (const s of stored) map.set(s.id, s);
  for (const s of answer) map.set(s.id, { ...map.get(s.id), ...s });
  return map.size;
}, ROUNDS);

const report = {
  sessions: SESSIONS,
  rows: merge.result.rows,
  mergeAndRows: { ms: Number(merge.ms.toFixed(1)) },
  mapBaseline: { ms: Number(baseline.ms.toFixed(2)) },
  mergeTimeOverMap: Number((merge.ms / baseline.ms).toFixed(1)),
  goal: "the merge and rows stay a small multiple of a plain Map build",
};
console.log(JSON.stringify(report, null, 2));
