// The guarded pattern check with Node's worker threads standing in for the page's Workers.
import { Worker } from "node:worker_threads";
import { afterEach, describe, expect, it } from "vitest";
import { MATCH_SOURCE, createPatternChecker, type PatternChecker, type PatternWorker } from "../../../../src/conversation/ask/patternCheck";

let spawned = 0;
function spawnThread(): PatternWorker {
  spawned++;
  const worker = new Worker(
    `const { parentPort } = require("node:worker_threads");
${MATCH_SOURCE}
parentPort.on("message", (m) => parentPort.postMessage({ id: m.id, result: matchPattern(m.pattern, m.value) }));
parentPort.postMessage({ id: 0, result: null });`,
    { eval: true },
  );
  return {
    post: (message) => worker.postMessage(message),
    onReply: (listener) => worker.on("message", listener),
    terminate: () => void worker.terminate(),
  };
}

describe("guarded pattern check", () => {
  let checker: PatternChecker;
  afterEach(() => checker.dispose());

  it("matches whole answers with the Unicode sets flag and ignores a pattern that does not compile", async () => {
    checker = createPatternChecker({ spawn: spawnThread, budgetMs: 2_000 });
    expect(await checker.check("[a-z]+", "abc")).toBe(true);
    expect(await checker.check("[a-z]+", "abc1")).toBe(false);
    expect(await checker.check("a|b", "ab")).toBe(false);
    expect(await checker.check("[\\p{L}--[a-z]]+", "ÄÖ")).toBe(true);
    expect(await checker.check("(", "x")).toBeNull();
    expect(checker.known("[a-z]+", "abc")).toBe(true);
    expect(checker.known("[a-z]+", "never checked")).toBeUndefined();
  });

  it("a catastrophic pattern is ignored within the budget, the page stays responsive and the Worker is replaced", async () => {
    spawned = 0;
    checker = createPatternChecker({ spawn: spawnThread, budgetMs: 300 });
    const started = performance.now();
    let timerLateness: number | null = null;
    const timerSet = performance.now();
    const timer = new Promise<void>((resolve) => setTimeout(() => {
      timerLateness = performance.now() - timerSet - 50;
      resolve();
    }, 50));
    const verdict = await checker.check("(a+)+$", `${"a".repeat(40)}b`);
    await timer;
    expect(verdict).toBeNull();
    expect(performance.now() - started).toBeLessThan(3_000);
    // The timer ran (Node may run it a fraction of a millisecond before its time by this clock).
    expect(timerLateness).not.toBeNull();
    // Run on the page's own thread the pattern would block it for minutes; a busy machine may
    // still delay a timer by a second.
    expect(timerLateness!).toBeLessThan(1_500);
    // The next check runs in a fresh Worker.
    expect(await checker.check("a+", "aaa")).toBe(true);
    expect(spawned).toBe(2);
  });
});
