// Voice notes in a friend's thread with Chromium's fake microphone: a recording stopped at once
// (under 0.35 s) is dropped with the too-short message; two seconds become a 16 kHz WAV file
// named by the local time, which the composer uploads. In a group, a voice note recorded with
// nothing typed is sent on its own once uploaded.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeEach, describe, expect, it } from "vitest";
import { encodeWav } from "../../src/conversation/voice/wav";
import { announceServices, saveScreenshot, skipStartupSplash, useTestBed, WORKSPACE_FRAME } from "./support/browser";
import { openFriendsApp } from "./support/friendsApp";

const RATE = 48_000;
const folder = mkdtempSync(join(tmpdir(), "zuvi-voice-note-"));

/** 30 s of a soft tone, so every recording of the test hears something. */
function tone(): string {
  const samples = new Float32Array(RATE * 30).map((_, i) => 0.4 * Math.sin((2 * Math.PI * 440 * i) / RATE));
  const path = join(folder, "tone.wav");
  writeFileSync(path, encodeWav(samples, RATE));
  return path;
}

const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true, fakeAudioCapture: tone });
afterAll(() => rmSync(folder, { recursive: true, force: true }));
const FRIEND = "20001";
const THREAD = `person:${FRIEND}`;

beforeEach(async () => {
  await bed.fakes.control("engine", "reset", {});
  await bed.fakes.control("daemon", "reset", {});
  await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
});

describe("voice notes", () => {
  it("drops a too-short recording and adds two seconds as a 16 kHz voice-….wav", async () => {
    await bed.fakes.control("daemon", "friends/seed", { friends: [{ userId: FRIEND, nickname: "阿明", remark: "" }], conversations: { [THREAD]: { messages: [] } } });
    await bed.fakes.control("daemon", "friends/receive", { peer: FRIEND, text: "说句话吧" });
    const page = await bed.newPage();
    page.setDefaultTimeout(10_000);
    await page.setViewportSize({ width: 1100, height: 700 });
    await page.addInitScript(() => localStorage.setItem("zuvi:agent-sidebar-docked", "true"));
    await announceServices(page, bed.serviceUrls());
    await skipStartupSplash(page);
    await page.goto(`${bed.server.url}/agent`);
    await page.locator(WORKSPACE_FRAME).waitFor();
    if (!(await page.locator(".fc-workspace").isVisible())) await page.getByRole("button", { name: "好友消息" }).click();
    await page.locator(`.fc-row[data-conversation="${THREAD}"]`).click();

    const record = page.getByRole("button", { name: "录制语音消息" });
    // Stopped from inside the page the moment it records: a click sent from here can land past
    // the 0.35 s limit on a loaded machine, and the recording then counts.
    await page.evaluate(() => {
      const observer = new MutationObserver(() => {
        const done = document.querySelector<HTMLButtonElement>('.fc-voice[data-phase="recording"] .fc-voice-done');
        if (!done) return;
        observer.disconnect();
        done.click();
      });
      observer.observe(document.body, { childList: true, subtree: true, attributes: true });
    });
    await record.click();
    await page.getByText("录音时间太短，已取消").waitFor();
    expect(await page.locator(".fc-chosen-file").count()).toBe(0);

    await record.click();
    await page.locator('.fc-voice[data-phase="recording"]').waitFor();
    // The tone moves the level meter.
    await expect.poll(() => page.locator(".fc-voice-level span").evaluate((bar: HTMLElement) => parseFloat(bar.style.width)), { timeout: 2_000 }).toBeGreaterThan(20);
    await page.waitForTimeout(2_000);
    expect(await page.locator(".fc-voice-time").textContent()).toMatch(/^0:0[12]$/);
    await saveScreenshot(page, "friends-voice-recording-dark");
    await page.getByRole("button", { name: "完成", exact: true }).click();
    const chosen = page.locator('.fc-chosen-file[data-state="ready"]');
    await chosen.waitFor();
    expect(await chosen.locator(".fc-chosen-name").textContent()).toMatch(/^voice-\d{8}-\d{6}\.wav$/);
    const state = (await bed.fakes.control("daemon", "friends/state", undefined, "GET")) as { files: { uploads: Array<{ name: string; sampleRate?: number; state: string }> } };
    expect(state.files.uploads).toEqual([expect.objectContaining({ name: expect.stringMatching(/^voice-.*\.wav$/), sampleRate: 16_000, state: "ready" })]);
    await page.close();
  });

  it("sends a group voice note on its own when nothing is typed", async () => {
    await bed.fakes.control("daemon", "friends/seed", { friends: [{ userId: FRIEND, nickname: "阿明", remark: "" }] });
    const { groupIds } = (await bed.fakes.control("daemon", "friends/groups", {
      groups: [{ name: "语音群", members: [{ accountId: "10001", memberType: "human", role: "owner", displayName: "我" }, { accountId: FRIEND, memberType: "human", displayName: "阿明" }] }],
    })) as { groupIds: string[] };
    const page = await openFriendsApp(bed, "dark");
    await page.locator(".fc-tab", { hasText: "群聊" }).click();
    await page.locator(`[data-group="${groupIds[0]}"]`).click();
    await page.locator(".fc-group-view .fc-thread-title", { hasText: "语音群" }).waitFor();

    await page.locator(".fc-group-composer").getByRole("button", { name: "录制语音消息" }).click();
    await page.locator('.fc-voice[data-phase="recording"]').waitFor();
    await page.waitForTimeout(1_200);
    await page.getByRole("button", { name: "完成", exact: true }).click();
    await page.locator(".fc-group-history .fc-message-out", { hasText: /voice-\d{8}-\d{6}\.wav/ }).waitFor();
    const posted = (await bed.fakes.requests("daemon")).filter((r) => r.method === "POST" && r.path === `/frends/groups/${groupIds[0]}/messages`);
    expect(posted).toHaveLength(1);
    const text = JSON.parse((posted[0]!.body as { text: string }).text) as { text: string; files: Array<{ name: string }>; deliveries: Array<{ to: string }> };
    expect(text).toMatchObject({ text: "", files: [{ name: expect.stringMatching(/^voice-.*\.wav$/) }], deliveries: [{ to: FRIEND }] });
    expect(await page.locator(".fc-group-chosen").count()).toBe(0);
    await page.close();
  });
});
