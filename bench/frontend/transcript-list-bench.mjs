#!/usr/bin/env node
// The message list in Debian's Chromium (the browser-test harness against the fake engine): the
// 95th-percentile frame time while a reply streams 60 deltas a second beside the same list idle
// (goal: under 50 ms). Opening a long session is measured in the real shell against a bare
// WebKitGTK page (bench/shell-transcript-bench.mjs): opening shows the last page only, so a
// long session beside a short one here would compare two equal jobs.
// Run from frontend/: `npm run bench` (or `node ../bench/frontend/transcript-list-bench.mjs`).
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { buildHarness, frontend, importFrontendPackage, serve } from "./bench-support.mjs";

const SHORT = 100;
const STREAM_MS = 3_000;
const CHROMIUM = process.env.ZUVI_CHROMIUM ?? "/usr/bin/chromium";

const conversation = (count) => Array.from({ length: count }, (_, n) => ({
  id: `m${n}`, role: n % 2 === 0 ? "user" : "assistant", createdAt: 1_000 + n,
  parts: [{ id: "p", kind: "text", text: n % 2 === 0 ? `第 ${n} 个问题：为什么会返回空值？` : `第 ${n} 条回答。\n\n检查调用方传入的参数，空字符串会被当作缺省值处理。` }],
}));

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

const harness = await buildHarness();
const site = await serve(harness);
const { startFakeServices } = await import(pathToFileURL(join(frontend, "../tests/fixtures/fake-services/index.mjs")).href);
const fakes = await startFakeServices({ services: ["engine"], origins: [site.url] });
const engineUrl = fakes.services.engine.url;
const control = async (action, body) => {
  const response = await fetch(`${engineUrl}/__fixture/${action}`, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(body) });
  return response.json();
};
const playwright = await importFrontendPackage("playwright-core");
const chromium = playwright.chromium ?? playwright.default.chromium;
const profile = mkdtempSync(join(tmpdir(), "zuvi-bench-profile-"));
const context = await chromium.launchPersistentContext(profile, { executablePath: CHROMIUM, headless: true, args: ["--no-sandbox", "--disable-gpu"] });

async function session(messages) {
  const { id } = await control("sessions", { workspace: "/work/bench" });
  await control("transcript", { sessionId: id, messages });
  return id;
}

/** A fresh page with the harness pointed at the fake engine. */
async function harnessPage() {
  const page = await context.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.addInitScript((info) => (window.__ZUVI_DESKTOP__ = info), { engineUrl });
  await page.goto(`${site.url}/index.html`);
  await page.waitForFunction(() => Boolean(window.__harness));
  await page.evaluate((urls) => window.__harness.conversation.pointAtFakes(urls), { engineUrl });
  return page;
}

/** Frame intervals over `ms` while `during` runs beside. */
async function frameTimes(page, ms, during) {
  const frames = page.evaluate((span) => new Promise((resolve) => {
    const times = [];
    let last = performance.now();
    const end = last + span;
    const step = (now) => {
      times.push(now - last);
      last = now;
      if (now < end) requestAnimationFrame(step);
      else resolve(times);
    };
    requestAnimationFrame(step);
  }), ms);
  await during?.();
  return frames;
}

try {
  const shortId = await session(conversation(SHORT));

  const page = await harnessPage();
  await page.evaluate((id) => window.__harness.transcript.open({ sessionId: id, workspace: "/work/bench" }), shortId);
  const idle = await frameTimes(page, STREAM_MS);
  await control("emit", { sessionId: shortId, events: [{ type: "message.start", data: { id: "live", role: "assistant", createdAt: 9_000, parts: [] } }] });
  let sent = 0;
  const streaming = await frameTimes(page, STREAM_MS, async () => {
    const started = Date.now();
    while (Date.now() - started < STREAM_MS) {
      const due = started + (sent * 1000) / 60;
      if (Date.now() >= due) {
        sent += 1;
        await control("emit", { sessionId: shortId, events: [{ type: "message.delta", data: { messageId: "live", partId: "p", partType: "text", delta: `第 ${sent} 段输出，继续生成更多的内容。${sent % 8 === 0 ? "\n\n" : ""}` } }] });
      } else {
        await new Promise((resolve) => setTimeout(resolve, Math.max(0, due - Date.now())));
      }
    }
  });
  const shownText = await page.evaluate(() => window.__harness.transcript.store().getMessage("live")?.parts[0]?.text.length ?? 0);
  await page.close();

  const report = {
    messages: SHORT,
    deltasSent: sent,
    frameP95Ms: { streaming: Number(percentile(streaming, 95).toFixed(1)), idle: Number(percentile(idle, 95).toFixed(1)) },
    frameP95StreamingOverIdle: Number((percentile(streaming, 95) / percentile(idle, 95)).toFixed(2)),
    goal: "frameP95Ms.streaming under 50",
  };
  if (!(percentile(idle, 95) > 0) || sent < 60 || shownText === 0) {
    throw new Error(`implausible run: ${JSON.stringify(report)}`);
  }
  console.log(JSON.stringify(report, null, 2));
} finally {
  await context.close();
  rmSync(profile, { recursive: true, force: true });
  site.close();
  await fakes.close();
  rmSync(harness, { recursive: true, force: true });
}
