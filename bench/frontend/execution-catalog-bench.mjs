#!/usr/bin/env node
// Execution catalog check on the largest catalog it accepts (32 workspaces, 2,048 grouped models
// with all 7 thinking levels, canonical text of exactly 1 MiB), reported as a ratio to
// JSON.stringify of the same catalog (the baseline measured in the same run).
// Run from frontend/: `npm run bench` (or `node ../bench/frontend/execution-catalog-bench.mjs`).
import { best, loadFrontendModule } from "./bench-support.mjs";

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 7);
const RUNS_PER_ROUND = Number(process.env.BENCH_RUNS ?? 10);
const MAX_CATALOG_BYTES = 1024 * 1024;

const { validateExecutionCatalog, FriendProtocolError } = await loadFrontendModule("src/friends/protocol/index.ts");
const fixtures = await loadFrontendModule("tests/support/executionCatalogs.ts");

const catalog = fixtures.catalogOfBytes(MAX_CATALOG_BYTES, { workspaces: 32, models: 2_048, levels: 7 });
validateExecutionCatalog(catalog);
try {
  validateExecutionCatalog(fixtures.catalogOfBytes(MAX_CATALOG_BYTES + 1));
  throw new Error("a catalog one byte above the limit was accepted: the benchmark catalog is not the largest");
} catch (error) {
  if (!(error instanceof FriendProtocolError) || error.code !== "execution_catalog_limit") throw error;
}

const perRun = (fn) => {
  const { ms, result } = best(() => {
    let last;
    for (let run = 0; run < RUNS_PER_ROUND; run += 1) last = fn();
    return last;
  }, ROUNDS);
  return { ms: ms / RUNS_PER_ROUND, result };
};

const validate = perRun(() => validateExecutionCatalog(catalog));
const stringify = perRun(() => JSON.stringify(catalog).length);
if (!(validate.ms > 0 && stringify.ms > 0) || stringify.result <= 0) throw new Error("timer resolution too coarse for a figure");

const mib = stringify.result / MAX_CATALOG_BYTES;
const report = {
  catalog: { workspaces: catalog.workspaces.length, models: catalog.models.length, levelsPerModel: 7, textMiB: Number(mib.toFixed(3)) },
  validate: { ms: Number(validate.ms.toFixed(2)), mbPerSec: Number((mib / (validate.ms / 1000)).toFixed(1)) },
  jsonStringifyBaseline: { ms: Number(stringify.ms.toFixed(2)), mbPerSec: Number((mib / (stringify.ms / 1000)).toFixed(1)) },
  validateTimeOverJsonStringify: Number((validate.ms / stringify.ms).toFixed(2)),
};
console.log(JSON.stringify(report, null, 2));
