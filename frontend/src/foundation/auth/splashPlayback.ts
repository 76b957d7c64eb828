// The start-up splash rules, for a window whose start-up page did not play it: the video choice
// (never the same one twice in a row), the time limit, the muted retry, the audio fade at the end
// and the fade-out. The same rules the start-up page's own script follows.
import { readStoredString, writeStoredString } from "../bridge";

export const STARTUP_VIDEOS = Array.from({ length: 7 }, (_, index) => `/startup/startup-${index + 1}.mp4`);
export const SPLASH_SEEN_KEY = "zuvi:startup-splash-seen";
export const LAST_STARTUP_VIDEO_KEY = "zuvi:last-startup-video";
export const SPLASH_LIMIT_MS = 10_000;
export const SPLASH_FADE_OUT_MS = 650;
export const AUDIO_FADE_SECONDS = 1.4;

declare global {
  interface Window {
    __ZUVI_STARTUP_VIDEO_SKIPPED__?: boolean;
    __ZUVI_STARTUP_VIDEO_SRC__?: string;
    __ZUVI_STARTUP_VIDEO_PROMISE__?: Promise<unknown>;
  }
}

function randomIndex(count: number): number {
  const crypto = globalThis.crypto;
  if (crypto && typeof crypto.getRandomValues === "function") {
    return crypto.getRandomValues(new Uint32Array(1))[0]! % count;
  }
  return Math.floor(Math.random() * count);
}

/** Picks a video other than the last one shown and remembers it. */
export function chooseStartupVideo(pick: (count: number) => number = randomIndex): string {
  const last = readStoredString(LAST_STARTUP_VIDEO_KEY) ?? "";
  const others = STARTUP_VIDEOS.filter((path) => path !== last);
  const candidates = others.length > 0 ? others : STARTUP_VIDEOS;
  const choice = candidates[pick(candidates.length)] ?? STARTUP_VIDEOS[0]!;
  writeStoredString(LAST_STARTUP_VIDEO_KEY, choice);
  return choice;
}

/** Volume for the fade over the video's last seconds; null while there is nothing to fade. */
export function fadedVolume(video: { muted: boolean; duration: number; currentTime: number }): number | null {
  if (video.muted || !Number.isFinite(video.duration) || video.duration <= 0) return null;
  const remaining = video.duration - video.currentTime;
  if (remaining > AUDIO_FADE_SECONDS) return 1;
  return Math.min(1, Math.max(0, remaining / AUDIO_FADE_SECONDS));
}

export interface SplashHooks {
  /** The video has its first frame: show it and drop the loading layer. */
  onReady(): void;
  /** The fade-out starts. */
  onExiting(): void;
  /** The fade-out is over. */
  onDone(): void;
}

export interface SplashTimers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  requestFrame(run: () => void): unknown;
  cancelFrame(handle: unknown): void;
}

const browserTimers: SplashTimers = {
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  requestFrame: (run) => (typeof requestAnimationFrame === "function" ? requestAnimationFrame(() => run()) : setTimeout(run, 16)),
  cancelFrame: (handle) =>
    typeof cancelAnimationFrame === "function"
      ? cancelAnimationFrame(handle as number)
      : clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/** Plays the splash video; returns a function that stops everything (on unmount). */
export function playSplash(
  video: HTMLVideoElement | null,
  src: string,
  hooks: SplashHooks,
  timers: SplashTimers = browserTimers,
): () => void {
  let finished = false;
  let stopped = false;
  let frame: unknown = null;
  let limit: unknown = null;
  let fadeOut: unknown = null;

  const stopFade = () => {
    if (frame !== null) timers.cancelFrame(frame);
    frame = null;
  };

  // The clip's media player (decoders, buffered frames) is let go as soon as the splash has
  // faded out or left the page, instead of whenever the element happens to be collected.
  function releaseMedia(): void {
    if (!video || typeof video.removeAttribute !== "function") return;
    try {
      video.pause();
      video.removeAttribute("src");
      video.load();
    } catch {
      // Nothing more to release.
    }
  }

  function finish(): void {
    if (finished || stopped) return;
    finished = true;
    stopFade();
    if (limit !== null) timers.clearTimeout(limit);
    if (video) video.volume = 0;
    writeStoredString(SPLASH_SEEN_KEY, "1");
    hooks.onExiting();
    fadeOut = timers.setTimeout(() => {
      fadeOut = null;
      releaseMedia();
      if (!stopped) hooks.onDone();
    }, SPLASH_FADE_OUT_MS);
  }

  function fade(): void {
    frame = null;
    if (!video || finished || stopped || video.paused || video.ended) return;
    const volume = fadedVolume(video);
    if (volume !== null) video.volume = volume;
    frame = timers.requestFrame(fade);
  }

  limit = timers.setTimeout(finish, SPLASH_LIMIT_MS);
  if (!video) {
    finish();
  } else {
    video.addEventListener("loadeddata", () => hooks.onReady(), { once: true });
    video.addEventListener("ended", finish);
    video.addEventListener("error", finish);
    video.addEventListener("play", () => {
      stopFade();
      frame = timers.requestFrame(fade);
    });
    video.src = src;
    const start = () => Promise.resolve().then(() => video.play());
    start().catch(() => {
      if (finished || stopped) return;
      video.muted = true;
      start().catch(finish);
    });
  }

  return () => {
    stopped = true;
    stopFade();
    if (limit !== null) timers.clearTimeout(limit);
    if (fadeOut !== null) timers.clearTimeout(fadeOut);
    releaseMedia();
  };
}
