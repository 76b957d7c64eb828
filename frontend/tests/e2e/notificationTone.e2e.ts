// The notification tones rendered offline in Chromium: the envelope's peak and each note's pitch.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "harness", services: [] });
const RATE = 48_000;

/** Plays one chime into an offline context standing in for the page's audio context. */
async function offlinePage(): Promise<Page> {
  const page = await bed.newPage();
  await page.addInitScript((rate) => {
    const offline = new OfflineAudioContext(1, Math.round(rate * 0.6), rate);
    // An offline context cannot be resumed before it renders; the chime only needs it to answer.
    Object.defineProperty(offline, "resume", { value: async () => {} });
    (window as unknown as { __offline: OfflineAudioContext }).__offline = offline;
    (window as unknown as { AudioContext: unknown }).AudioContext = function () {
      return offline;
    };
  }, RATE);
  await bed.openHarness(page);
  return page;
}

async function samples(page: Page, kind: string): Promise<number[]> {
  return page.evaluate(async (level) => {
    await window.__harness.engine.playAttentionChime(level);
    const buffer = await (window as unknown as { __offline: OfflineAudioContext }).__offline.startRendering();
    return Array.from(buffer.getChannelData(0));
  }, kind);
}

/** The frequency from the upward zero crossings between two times (interpolated). */
function pitch(data: number[], from: number, to: number): number {
  const crossings: number[] = [];
  for (let i = Math.round(from * RATE); i < Math.round(to * RATE); i += 1) {
    const a = data[i]!;
    const b = data[i + 1]!;
    if (a < 0 && b >= 0) crossings.push((i + a / (a - b)) / RATE);
  }
  return (crossings.length - 1) / (crossings.at(-1)! - crossings[0]!);
}

function peakNear(data: number[], to: number): { gain: number; at: number } {
  let gain = 0;
  let at = 0;
  for (let i = 0; i < Math.round(to * RATE); i += 1) {
    if (Math.abs(data[i]!) > gain) {
      gain = Math.abs(data[i]!);
      at = i / RATE;
    }
  }
  return { gain, at };
}

describe("notification tones", () => {
  it.each([
    ["info", [0.02, 0.09, 659.3], [0.17, 0.3, 987.8]],
    ["error", [0.02, 0.15, 392], [0.25, 0.44, 261.6]],
  ] as const)("%s: rises to 0.12 in 12 ms and plays its two notes", async (kind, first, second) => {
    const page = await offlinePage();
    const data = await samples(page, kind);
    const peak = peakNear(data, 0.05);
    expect(peak.gain).toBeGreaterThan(0.115);
    expect(peak.gain).toBeLessThanOrEqual(0.1201);
    expect(Math.abs(peak.at - 0.012)).toBeLessThan(0.004);
    expect(pitch(data, first[0], first[1])).toBeCloseTo(first[2], 0);
    expect(pitch(data, second[0], second[1])).toBeCloseTo(second[2], 0);
    await page.close();
  });
});
