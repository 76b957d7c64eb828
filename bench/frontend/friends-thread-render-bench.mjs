#!/usr/bin/env node
// A friend's thread in Debian's Chromium (the browser-test harness): 600 messages rendered as the
// workspace draws them, then a local refresh whose page changed one message (delivered → read by
// the peer), joined as the workspace joins pages. Reports the refresh's time as a ratio to the
// first render (measured in the same run) and how many bubbles the refresh created anew: only the
// changed one, since every other message keeps its identity and so its bubble.
// Run from frontend/: `npm run bench` (or `node ../bench/frontend/friends-thread-render-bench.mjs`).
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { buildHarness, importFrontendPackage, serve } from "./bench-support.mjs";

const MESSAGES = 600;
const CHANGED_SEQ = 300;
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 5);
const CHROMIUM = process.env.ZUVI_CHROMIUM ?? "/usr/bin/chromium";

/** The page a daemon answers for the thread, newest first; `changed` marks one message read. */
function page(changed) {
  const items = [];
  for (let seq = MESSAGES; seq >= 1; seq -= 1) {
    const out = seq % 2 === 0;
    items.push({
      seq, conversation: "person:20001", peer: "20001", direction: out ? "out" : "in", kind: "person.text",
      requestId: `req-${seq}`, text: `第 ${seq} 条消息：今晚七点在老地方见，记得带上周报。`,
      createdAt: new Date(Date.UTC(2026, 11, 1) + seq * 60_000).toISOString(), read: true,
      peerRead: changed && seq === CHANGED_SEQ, state: "delivered",
    });
  }
  return { items, nextBefore: null, nextAfter: null, through: MESSAGES };
}

const harness = await buildHarness();
const site = await serve(harness);
const playwright = await importFrontendPackage("playwright-core");
const chromium = playwright.chromium ?? playwright.default.chromium;
const profile = mkdtempSync(join(tmpdir(), "zuvi-bench-profile-"));
const context = await chromium.launchPersistentContext(profile, { executablePath: CHROMIUM, headless: true, args: ["--no-sandbox", "--disable-gpu"] });

try {
  const browserPage = await context.newPage();
  await browserPage.setViewportSize({ width: 1280, height: 800 });
  await browserPage.goto(`${site.url}/index.html`);
  await browserPage.waitForFunction(() => Boolean(window.__harness));
  const runs = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    runs.push(await browserPage.evaluate(({ first, refreshed, changedSeq }) => {
      window.__harness.conversation.mount("friendsBubbles");
      const bubbles = window.__friendsBubbles;
      const list = document.querySelector(".fc-history-list");
      // Each step ends with a forced layout, so the time covers drawing the DOM, not only building it.
      const timed = (work) => {
        const start = performance.now();
        work();
        void list.getBoundingClientRect().height;
        return performance.now() - start;
      };
      const renderMs = timed(() => bubbles.take(first, true));
      const observer = new MutationObserver(() => undefined);
      observer.observe(list, { childList: true });
      const refreshMs = timed(() => bubbles.take(refreshed, false));
      // The bubbles the refresh put in anew (records are read at once, not from the callback).
      const created = observer
        .takeRecords()
        .flatMap((record) => [...record.addedNodes])
        .filter((node) => node.nodeType === 1 && node.matches("li.fc-message"))
        .map((node) => node.getAttribute("data-seq"));
      observer.disconnect();
      const changed = list.querySelector(`li[data-seq="${changedSeq}"] .fc-delivery`)?.textContent ?? "";
      return { renderMs, refreshMs, created, bubbles: list.querySelectorAll("li.fc-message").length, changed };
    }, { first: page(false), refreshed: page(true), changedSeq: CHANGED_SEQ }));
  }
  const render = Math.min(...runs.map((run) => run.renderMs));
  const refresh = Math.min(...runs.map((run) => run.refreshMs));
  const last = runs.at(-1);
  const report = {
    messages: MESSAGES,
    bubblesShown: last.bubbles,
    bubblesCreatedByRefresh: last.created.length,
    changedBubbleReads: last.changed,
    firstRenderMs: Number(render.toFixed(2)),
    localRefreshMs: Number(refresh.toFixed(2)),
    localRefreshOverFirstRender: Number((refresh / render).toFixed(3)),
  };
  if (!(render > 0) || !(refresh > 0) || last.bubbles !== MESSAGES || last.created.length !== 1 || last.created[0] !== String(CHANGED_SEQ) || last.changed !== "已读") {
    throw new Error(`implausible run: ${JSON.stringify({ ...report, created: last.created })}`);
  }
  console.log(JSON.stringify(report, null, 2));
} finally {
  await context.close();
  rmSync(profile, { recursive: true, force: true });
  site.close();
  rmSync(harness, { recursive: true, force: true });
}
