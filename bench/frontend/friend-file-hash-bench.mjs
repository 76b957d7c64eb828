#!/usr/bin/env node
// Hashing a 512 MiB file for a friend upload in Debian's Chromium: the hash worker (2 MiB slices
// into @noble/hashes' SHA-256) as a ratio to `crypto.subtle.digest` over the same bytes (the
// baseline measured in the same run), and the longest main-thread task while the worker runs
// (goal: under 50 ms, so the page stays responsive).
// Run from frontend/: `npm run bench` (or `node ../bench/frontend/friend-file-hash-bench.mjs`).
import { closeSync, mkdtempSync, openSync, readFileSync, rmSync, writeSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { frontend, importFrontendPackage } from "./bench-support.mjs";

const MIB = 1024 * 1024;
const SIZE_MIB = Number(process.env.BENCH_HASH_MIB ?? 512);
const CHROMIUM = process.env.ZUVI_CHROMIUM ?? "/usr/bin/chromium";
const LONG_TASK_GOAL_MS = 50;

/** The worker bundled into one classic script, as the page's Worker runs it. */
async function workerScript() {
  const { build } = await importFrontendPackage("vite");
  const out = mkdtempSync(join(tmpdir(), "zuvi-bench-hash-"));
  try {
    await build({
      configFile: false,
      logLevel: "silent",
      build: { outDir: out, emptyOutDir: true, minify: true, lib: { entry: join(frontend, "src/friends/files/friend-file-hash.worker.ts"), formats: ["iife"], name: "FriendFileHash", fileName: () => "worker.js" } },
    });
    return readFileSync(join(out, "worker.js"), "utf8");
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}

// The file on disk, chosen through a file input as a user would (a disk-backed File).
const folder = mkdtempSync(join(tmpdir(), "zuvi-bench-hash-file-"));
const filePath = join(folder, "large.bin");
const piece = Buffer.alloc(8 * MIB);
for (let i = 0; i < piece.length; i += 1) piece[i] = (i * 131) % 251;
const fd = openSync(filePath, "w");
for (let written = 0; written < SIZE_MIB * MIB; written += piece.length) writeSync(fd, piece);
closeSync(fd);

// A loopback page: Web Crypto needs a secure context, which 127.0.0.1 is.
const server = createServer((_req, res) => res.writeHead(200, { "Content-Type": "text/html" }).end('<!doctype html><title>hash bench</title><input type="file">'));
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const playwright = await importFrontendPackage("playwright-core");
const chromium = playwright.chromium ?? playwright.default.chromium;
const profile = mkdtempSync(join(tmpdir(), "zuvi-bench-profile-"));
const context = await chromium.launchPersistentContext(profile, { executablePath: CHROMIUM, headless: true, args: ["--no-sandbox", "--disable-gpu"] });
try {
  const page = await context.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.locator("input").setInputFiles(filePath);
  const result = await page.evaluate(
    async ({ script }) => {
      const file = document.querySelector("input").files[0];
      const toHex = (buffer) => [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, "0")).join("");

      const baselineStart = performance.now();
      const expected = toHex(await crypto.subtle.digest("SHA-256", await file.arrayBuffer()));
      const baselineMs = performance.now() - baselineStart;

      let longest = 0;
      const tasks = [];
      let workerStart = performance.now();
      const observer = new PerformanceObserver((list) => {
        // Only tasks that begin once the worker has the file: the one that set up the run is the baseline's.
        for (const entry of list.getEntries()) {
          if (entry.startTime < workerStart) continue;
          longest = Math.max(longest, entry.duration);
          tasks.push({ start: Math.round(entry.startTime - workerStart), ms: entry.duration, name: entry.name, attribution: entry.attribution?.map((a) => `${a.name}/${a.containerType}`).join(",") });
        }
      });
      observer.observe({ type: "longtask", buffered: false });
      // Frames keep coming while the worker hashes; the widest gap between two shows any stall.
      let widestGap = 0;
      let last = performance.now();
      let frames = true;
      const frame = (now) => {
        widestGap = Math.max(widestGap, now - last);
        last = now;
        if (frames) requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
      const worker = new Worker(URL.createObjectURL(new Blob([script], { type: "text/javascript" })));
      workerStart = performance.now();
      const digest = await new Promise((resolve, reject) => {
        worker.onmessage = ({ data }) => {
          if (data.type === "done") resolve(data.sha256);
          else if (data.type === "error") reject(new Error("worker error"));
        };
        worker.postMessage({ file });
      });
      const workerMs = performance.now() - workerStart;
      frames = false;
      worker.terminate();
      observer.disconnect();
      return { baselineMs, workerMs, same: digest === expected, longestTaskMs: longest, widestFrameGapMs: widestGap, tasks };
    },
    { script: await workerScript() },
  );
  if (process.env.BENCH_VERBOSE) console.log(result.tasks);
  if (!result.same) throw new Error("the worker's digest differs from Web Crypto's");
  console.log(`friend file hash (${SIZE_MIB} MiB): worker ${result.workerMs.toFixed(0)} ms, subtle.digest ${result.baselineMs.toFixed(0)} ms, ratio ${(result.workerMs / result.baselineMs).toFixed(2)}`);
  console.log(`  longest main-thread task while hashing: ${result.longestTaskMs.toFixed(1)} ms (goal < ${LONG_TASK_GOAL_MS} ms), widest frame gap ${result.widestFrameGapMs.toFixed(1)} ms`);
  if (result.longestTaskMs >= LONG_TASK_GOAL_MS) process.exitCode = 1;
} finally {
  await context.close();
  rmSync(profile, { recursive: true, force: true });
  rmSync(folder, { recursive: true, force: true });
  server.close();
}
