#!/usr/bin/env node
// Sketchpad drawing costs, each as a ratio to one plain pass over the same 1600 × 1000 RGBA buffer
// (the baseline measured in the same run):
// 1. in Node, the paint bucket on an empty board (every pixel reached) plus painting the mask;
// 2. in Debian's Chromium, rebuilding the ink layer by replaying 2,000 pen strokes, beside a pass
//    over the layer's own pixels read back from the canvas.
// Run from frontend/: `npm run bench` (or `node ../bench/frontend/sketchpad-bench.mjs`).
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { best, frontend, importFrontendPackage, loadFrontendModule } from "./bench-support.mjs";

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 5);
const STROKES = Number(process.env.BENCH_STROKES ?? 2_000);
const WIDTH = 1600;
const HEIGHT = 1000;
const CHROMIUM = process.env.ZUVI_CHROMIUM ?? "/usr/bin/chromium";

/** One plain pass: every pixel's four channels compared with the first pixel's, into a mask. */
function plainPass(pixels) {
  const mask = new Uint8Array(pixels.length / 4);
  const r = pixels[0], g = pixels[1], b = pixels[2], a = pixels[3];
  for (let i = 0, p = 0; i < mask.length; i += 1, p += 4) {
    mask[i] = Math.abs(pixels[p] - r) <= 32 && Math.abs(pixels[p + 1] - g) <= 32 && Math.abs(pixels[p + 2] - b) <= 32 && Math.abs(pixels[p + 3] - a) <= 32 ? 1 : 0;
  }
  return mask;
}

// ---- 1. the paint bucket in Node ----
const { floodFillMask, paintMask } = await loadFrontendModule("src/apps/sketchpad/floodFill.ts");
const board = new Uint8ClampedArray(WIDTH * HEIGHT * 4);
for (let p = 0; p < board.length; p += 4) board.set([252, 252, 250, 255], p);
const ink = new Uint8ClampedArray(board.length);
const fill = best(() => {
  const mask = floodFillMask(board, WIDTH, HEIGHT, 800, 500, 32);
  paintMask(ink, mask, { r: 139, g: 92, b: 246 });
  return mask.reduce((sum, value) => sum + value, 0);
}, ROUNDS);
if (fill.result !== WIDTH * HEIGHT) throw new Error(`the fill reached ${fill.result} of ${WIDTH * HEIGHT} pixels`);
const nodePass = best(() => plainPass(board).length, ROUNDS);

// ---- 2. replaying strokes in Chromium ----
async function browserModule() {
  const { build } = await importFrontendPackage("vite");
  const out = mkdtempSync(join(tmpdir(), "zuvi-bench-sketch-"));
  try {
    await build({
      configFile: false,
      logLevel: "silent",
      build: { outDir: out, emptyOutDir: true, minify: false, lib: { entry: join(frontend, "src/apps/sketchpad/rendering.ts"), formats: ["iife"], name: "SketchRendering", fileName: () => "rendering.js" } },
    });
    return readFileSync(join(out, "rendering.js"), "utf8");
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}

/** Pen strokes of 24 points each wandering over the board, the same every run. */
function penStrokes(count) {
  let seed = 7;
  const random = () => ((seed = (seed * 1_103_515_245 + 12_345) % 2 ** 31) / 2 ** 31);
  const colours = ["#23252D", "#8B5CF6", "#3B82F6", "#EF4444"];
  return Array.from({ length: count }, (_, n) => {
    let x = random() * WIDTH;
    let y = random() * HEIGHT;
    const points = Array.from({ length: 24 }, () => ({ x: (x = Math.min(WIDTH, Math.max(0, x + (random() - 0.5) * 60))), y: (y = Math.min(HEIGHT, Math.max(0, y + (random() - 0.5) * 60))) }));
    return { tool: "pen", color: colours[n % colours.length], width: 2 + (n % 6), points };
  });
}

const playwright = await importFrontendPackage("playwright-core");
const chromium = playwright.chromium ?? playwright.default.chromium;
const profile = mkdtempSync(join(tmpdir(), "zuvi-bench-profile-"));
const context = await chromium.launchPersistentContext(profile, { executablePath: CHROMIUM, headless: true, args: ["--no-sandbox", "--disable-gpu"] });
let browser;
try {
  const page = await context.newPage();
  await page.setContent("<!doctype html><title>sketchpad bench</title>");
  await page.addScriptTag({ content: await browserModule() });
  browser = await page.evaluate(
    ({ strokes, rounds }) => {
      const { InkLayer } = window.SketchRendering;
      const layer = new InkLayer();
      const context = layer.canvas.getContext("2d", { willReadFrequently: true });
      const read = () => context.getImageData(0, 0, layer.canvas.width, layer.canvas.height).data;
      const pass = (pixels) => {
        const mask = new Uint8Array(pixels.length / 4);
        const r = pixels[0], g = pixels[1], b = pixels[2], a = pixels[3];
        for (let i = 0, p = 0; i < mask.length; i += 1, p += 4) {
          mask[i] = Math.abs(pixels[p] - r) <= 32 && Math.abs(pixels[p + 1] - g) <= 32 && Math.abs(pixels[p + 2] - b) <= 32 && Math.abs(pixels[p + 3] - a) <= 32 ? 1 : 0;
        }
        return mask;
      };
      const fastest = (fn) => {
        let ms = Infinity;
        let result;
        for (let round = 0; round < rounds; round += 1) {
          const start = performance.now();
          result = fn();
          ms = Math.min(ms, performance.now() - start);
        }
        return { ms, result };
      };
      // Reading one pixel back makes the canvas finish its drawing inside the timed span.
      const rebuild = fastest(() => {
        layer.rebuild(strokes, "#FCFCFA");
        return context.getImageData(800, 500, 1, 1).data.length;
      });
      const pixels = read();
      const inked = pixels.reduce((count, value, index) => (index % 4 === 3 && value > 0 ? count + 1 : count), 0);
      const baseline = fastest(() => pass(pixels).length);
      return { rebuildMs: rebuild.ms, passMs: baseline.ms, inked };
    },
    { strokes: penStrokes(STROKES), rounds: ROUNDS },
  );
} finally {
  await context.close();
  rmSync(profile, { recursive: true, force: true });
}
if (!(browser.inked > 0) || !(browser.passMs > 0)) throw new Error(`the replay drew nothing measurable: ${JSON.stringify(browser)}`);

const round = (value, digits) => Number(value.toFixed(digits));
console.log(
  JSON.stringify(
    {
      board: `${WIDTH} × ${HEIGHT}`,
      emptyBoardFill: { ms: round(fill.ms, 2), plainPassMs: round(nodePass.ms, 2), fillOverPass: round(fill.ms / nodePass.ms, 1) },
      strokeReplay: { strokes: STROKES, ms: round(browser.rebuildMs, 1), plainPassMs: round(browser.passMs, 2), rebuildOverPass: round(browser.rebuildMs / browser.passMs, 1), inkedPixels: browser.inked },
      goal: "a fill of the whole board and a 2,000-stroke rebuild each stay a small multiple of one pass over the board's pixels",
    },
    null,
    2,
  ),
);
