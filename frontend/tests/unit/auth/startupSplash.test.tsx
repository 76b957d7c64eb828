// @vitest-environment jsdom
import { render } from "@solidjs/testing-library";
import { afterEach, describe, expect, it, onTestFinished, vi } from "vitest";
import { StartupSplash } from "../../../src/foundation/auth/StartupSplash";
import {
  chooseStartupVideo, fadedVolume, LAST_STARTUP_VIDEO_KEY, playSplash, SPLASH_SEEN_KEY, STARTUP_VIDEOS,
} from "../../../src/foundation/auth/splashPlayback";
import { createManualClock, flushIo } from "../../support/manualClock";

afterEach(() => {
  localStorage.clear();
  delete window.__ZUVI_STARTUP_VIDEO_PROMISE__;
  document.body.innerHTML = "";
});

function fakeVideo(plays: Array<"ok" | "refused">) {
  const target = new EventTarget();
  const video = Object.assign(target, {
    src: "",
    muted: false,
    paused: true,
    ended: false,
    volume: 1,
    duration: Number.NaN,
    currentTime: 0,
    play: vi.fn(async () => {
      if (plays.shift() === "refused") throw new Error("NotAllowedError");
      video.paused = false;
    }),
  });
  return video;
}

function splashClock() {
  const clock = createManualClock();
  return {
    clock,
    timers: {
      setTimeout: clock.setTimer,
      clearTimeout: clock.clearTimer,
      requestFrame: (run: () => void) => clock.setTimer(run, 16),
      cancelFrame: clock.clearTimer,
    },
  };
}

describe("start-up splash", () => {
  it("never picks the last video twice in a row", () => {
    for (const last of STARTUP_VIDEOS) {
      localStorage.setItem(LAST_STARTUP_VIDEO_KEY, last);
      for (let pick = 0; pick < 6; pick += 1) {
        const choice = chooseStartupVideo(() => pick);
        expect(choice).not.toBe(last);
        localStorage.setItem(LAST_STARTUP_VIDEO_KEY, last);
      }
    }
    localStorage.setItem(LAST_STARTUP_VIDEO_KEY, STARTUP_VIDEOS[2]!);
    expect(chooseStartupVideo(() => 2)).toBe(STARTUP_VIDEOS[3]);
    expect(localStorage.getItem(LAST_STARTUP_VIDEO_KEY)).toBe(STARTUP_VIDEOS[3]);
  });

  it.each([
    [{ muted: false, duration: 10, currentTime: 5 }, 1],
    [{ muted: false, duration: 10, currentTime: 9.3 }, 0.5],
    [{ muted: false, duration: 10, currentTime: 10 }, 0],
    [{ muted: true, duration: 10, currentTime: 9.3 }, null],
    [{ muted: false, duration: Number.NaN, currentTime: 1 }, null],
  ])("fades the audio over the last 1.4 s: %o → %s", (video, volume) => {
    const result = fadedVolume(video);
    if (volume === null) expect(result).toBeNull();
    else expect(result).toBeCloseTo(volume, 5);
  });

  it("retries muted once, and a second refusal fades out at once", async () => {
    const { clock, timers } = splashClock();
    const video = fakeVideo(["refused", "refused"]);
    const hooks = { onReady: vi.fn(), onExiting: vi.fn(), onDone: vi.fn() };
    playSplash(video as unknown as HTMLVideoElement, "/startup/startup-2.mp4", hooks, timers);
    await flushIo();
    expect(video.play).toHaveBeenCalledTimes(2);
    expect(video.muted).toBe(true);
    expect(hooks.onExiting).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem(SPLASH_SEEN_KEY)).toBe("1");
    await clock.advance(649);
    expect(hooks.onDone).not.toHaveBeenCalled();
    await clock.advance(1);
    expect(hooks.onDone).toHaveBeenCalledTimes(1);
  });

  it("a stuck video ends after 10 s; ready on its first data", async () => {
    const { clock, timers } = splashClock();
    const video = fakeVideo(["ok"]);
    const hooks = { onReady: vi.fn(), onExiting: vi.fn(), onDone: vi.fn() };
    playSplash(video as unknown as HTMLVideoElement, "/startup/startup-5.mp4", hooks, timers);
    video.dispatchEvent(new Event("loadeddata"));
    expect(hooks.onReady).toHaveBeenCalledTimes(1);
    expect(video.src).toBe("/startup/startup-5.mp4");
    await clock.advance(9_999);
    expect(hooks.onExiting).not.toHaveBeenCalled();
    await clock.advance(651);
    expect(hooks.onExiting).toHaveBeenCalledTimes(1);
    expect(hooks.onDone).toHaveBeenCalledTimes(1);
    expect(video.volume).toBe(0);
  });

  it("waits for the start-up page's splash and removes its element", async () => {
    const element = document.createElement("div");
    element.id = "zuvi-preload-splash";
    document.body.append(element);
    let finish!: () => void;
    window.__ZUVI_STARTUP_VIDEO_PROMISE__ = new Promise<void>((ok) => (finish = ok));
    const onDone = vi.fn();
    const { container } = render(() => <StartupSplash onDone={onDone} />);
    expect(container.querySelector(".zuvi-startup-splash")).toBeNull();
    finish();
    await flushIo();
    expect(onDone).toHaveBeenCalledTimes(1);
    expect(document.getElementById("zuvi-preload-splash")).toBeNull();
    expect(localStorage.getItem(SPLASH_SEEN_KEY)).toBe("1");
  });

  it("plays the splash itself when the page has none", () => {
    const play = vi.spyOn(HTMLMediaElement.prototype, "play").mockResolvedValue(undefined);
    const { container, unmount } = render(() => <StartupSplash onDone={() => {}} />);
    onTestFinished(() => {
      unmount();
      play.mockRestore();
    });
    const splash = container.querySelector(".zuvi-startup-splash");
    expect(splash?.getAttribute("aria-label")).toBe("Zuvi startup");
    expect(splash?.querySelector("video.zuvi-startup-video")).not.toBeNull();
    expect(splash?.querySelector(".zuvi-startup-loading")).not.toBeNull();
  });
});
