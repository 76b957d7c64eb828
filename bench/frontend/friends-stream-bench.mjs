#!/usr/bin/env node
// The friends bridge's streamed reader on 16 MiB of file content from the fake daemon over
// loopback HTTP, reported as a ratio to `response.blob()` of the same answer (the baseline
// measured in the same run).
// Run from frontend/: `npm run bench` (or `node ../bench/frontend/friends-stream-bench.mjs`).
import { createFakeDaemon } from "../../tests/fixtures/fake-services/daemon.mjs";
import { loadFrontendModule } from "./bench-support.mjs";

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 15);
const BYTES = 16 * 1024 * 1024;
const PATH = "/frends/reception/files/content";

const { readBoundedStream, FRIEND_STREAM_LIMIT_BYTES } = await loadFrontendModule("src/friends/bridge/index.ts");
const daemon = createFakeDaemon({ localToken: "" });
const base = await daemon.listen(0);
// A script without `times` answers every request: the full 16 MiB, announced exactly.
daemon.state.scripts.push({ method: "POST", path: PATH, fillBytes: BYTES, headers: { "content-type": "application/octet-stream" } });

const fetchContent = () => fetch(`${base}${PATH}`, { method: "POST" });

/** The fastest of ROUNDS reads with each reader, the two taking turns so that load and a
 * warming connection weigh on both alike. */
async function bestOfBoth(readers) {
  const results = readers.map(() => ({ ms: Infinity, size: 0 }));
  for (let round = 0; round < ROUNDS; round += 1) {
    for (const [index, read] of readers.entries()) {
      const response = await fetchContent();
      const start = process.hrtime.bigint();
      const blob = await read(response);
      results[index].ms = Math.min(results[index].ms, Number(process.hrtime.bigint() - start) / 1e6);
      results[index].size = blob.size;
    }
  }
  return results;
}

try {
  const [bounded, baseline] = await bestOfBoth([
    (response) => readBoundedStream(response, FRIEND_STREAM_LIMIT_BYTES, () => undefined),
    (response) => response.blob(),
  ]);
  if (bounded.size !== BYTES || baseline.size !== BYTES) throw new Error(`read ${bounded.size} and ${baseline.size} bytes, expected ${BYTES}`);
  if (!(bounded.ms > 0 && baseline.ms > 0)) throw new Error("timer resolution too coarse for a figure");
  const mib = BYTES / (1024 * 1024);
  console.log(
    JSON.stringify(
      {
        contentMiB: mib,
        boundedStreamReader: { ms: Number(bounded.ms.toFixed(1)), mbPerSec: Number((mib / (bounded.ms / 1000)).toFixed(1)) },
        responseBlobBaseline: { ms: Number(baseline.ms.toFixed(1)), mbPerSec: Number((mib / (baseline.ms / 1000)).toFixed(1)) },
        readerTimeOverBlob: Number((bounded.ms / baseline.ms).toFixed(2)),
      },
      null,
      2,
    ),
  );
} finally {
  await daemon.close();
}
