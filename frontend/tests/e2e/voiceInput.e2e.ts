// Hold-to-talk in a real browser: Chromium's fake microphone plays three one-second tones a
// second apart; while the button is held each is cut at its pause, converted to 16 kHz mono WAV,
// posted to the fake engine's recognition and inserted in order.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { encodeWav } from "../../src/conversation/voice/wav";
import { presetFakeShell, saveScreenshot, useTestBed } from "./support/browser";

const RATE = 48_000;
const folder = mkdtempSync(join(tmpdir(), "zuvi-voice-"));

/** 0.5 s of silence, then three times a 1 s tone and 1 s of silence, then 1 s more silence. */
function threeTones(): string {
  const seconds = (value: number) => Math.round(value * RATE);
  const samples = new Float32Array(seconds(0.5 + 3 * 2 + 1));
  for (let tone = 0; tone < 3; tone += 1) {
    const start = seconds(0.5 + tone * 2);
    for (let i = 0; i < seconds(1); i += 1) samples[start + i] = 0.5 * Math.sin((2 * Math.PI * (330 + tone * 110) * i) / RATE);
  }
  const path = join(folder, "three-tones.wav");
  writeFileSync(path, encodeWav(samples, RATE));
  return path;
}

const bed = useTestBed({ serve: "harness", services: ["engine", "daemon"], fakeAudioCapture: threeTones });
afterAll(() => rmSync(folder, { recursive: true, force: true }));

describe("voice input", () => {
  it("transcribes three spoken pieces in order while the button is held", async () => {
    await bed.fakes.control("engine", "reset", {});
    const page = await bed.newPage();
    await page.setViewportSize({ width: 560, height: 240 });
    await presetFakeShell(page, bed.serviceShellAnswers());
    await bed.openHarness(page);
    await page.evaluate(async (urls) => {
      const { conversation } = window.__harness;
      await conversation.pointAtFakes(urls);
      conversation.applyTheme("dark");
      conversation.mount("voice");
    }, bed.serviceUrls() as { engineUrl: string });

    const button = page.getByTestId("mic-button");
    const box = (await button.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await expect.poll(() => button.getAttribute("data-state")).toBe("recording");
    await page.getByTestId("mic-level").waitFor();
    await saveScreenshot(page, "voice-recording-dark");
    await expect
      .poll(() => page.evaluate(() => window.__harness.composerLog.texts.length), { timeout: 20_000 })
      .toBe(3);
    expect(await button.getAttribute("data-state")).toBe("recording");
    await page.mouse.up();
    await expect.poll(() => button.getAttribute("data-state")).toBe("idle");

    expect(await page.getByTestId("voice-text").inputValue()).toBe("第1段第2段第3段");
    expect(await page.evaluate(() => window.__harness.composerLog.errors)).toEqual([]);
    const posts = (await bed.fakes.requests("engine")).filter((r) => r.method === "POST" && r.path === "/agent/asr");
    const heard = posts.map((post) => (post.body as { wav: { ok: boolean; sampleRate: number; channels: number; bitsPerSample: number; peak: number } }).wav);
    expect(heard.every((wav) => wav.ok && wav.sampleRate === 16000 && wav.channels === 1 && wav.bitsPerSample === 16)).toBe(true);
    expect(heard.filter((wav) => wav.peak >= 300)).toHaveLength(3);
    await page.close();
  });
});
