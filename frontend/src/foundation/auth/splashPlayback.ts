// The start-up splash rules, written once: the start-up page's inline script (built from
// app/startupSplash.ts) and a window whose page did not play it both follow them. The video
// choice (never the same one twice in a row), the time limit, the muted retry, the retry from
// memory, the audio fade at the end and the fade-out.
import { readStoredString, writeStoredString } from "../bridge/storage";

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

/** Where the splash keeps what it remembers; failures read as nothing and write nothing. */
export interface SplashStorage {
  read(key: string): string | null;
  write(key: string, value: string): void;
}

const browserStorage: SplashStorage = {
  read: (key) => readStoredString(key),
  write: (key, value) => writeStoredString(key, value),
};

function randomIndex(count: number): number {
  try {
    const crypto = globalThis.crypto;
    if (crypto && typeof crypto.getRandomValues === "function") {
      return crypto.getRandomValues(new Uint32Array(1))[0]! % count;
    }
  } catch {
    // Fall through to the pseudo-random index.
  }
  return Math.floor(Math.random() * count);
}

/** Picks a video other than the last one shown and remembers it. */
export function chooseStartupVideo(
  pick: (count: number) => number = randomIndex,
  storage: SplashStorage = browserStorage,
): string {
  const last = storage.read(LAST_STARTUP_VIDEO_KEY) ?? "";
  const others = STARTUP_VIDEOS.filter((path) => path !== last);
  const candidates = others.length > 0 ? others : STARTUP_VIDEOS;
  const choice = candidates[pick(candidates.length)] ?? STARTUP_VIDEOS[0]!;
  storage.write(LAST_STARTUP_VIDEO_KEY, choice);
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

/** What the retry from memory needs; without it a failing source ends the splash. */
export interface SplashClipLoader {
  fetchClip(url: string): Promise<Blob>;
  objectUrl(blob: Blob): string;
  revokeObjectUrl(url: string): void;
}

export interface SplashEnvironment extends SplashTimers {
  storage?: SplashStorage;
  clips?: SplashClipLoader | null;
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

function browserClips(): SplashClipLoader | null {
  if (typeof fetch !== "function" || typeof URL === "undefined" || typeof URL.createObjectURL !== "function") return null;
  return {
    fetchClip: async (url) => {
      const response = await fetch(url);
      if (!response.ok) throw new Error(`startup clip ${response.status}`);
      return response.blob();
    },
    objectUrl: (blob) => URL.createObjectURL(blob),
    revokeObjectUrl: (url) => URL.revokeObjectURL(url),
  };
}

/** Plays the splash video; returns a function that stops everything (on unmount). */
export function playSplash(
  video: HTMLVideoElement | null,
  src: string,
  hooks: SplashHooks,
  environment: SplashEnvironment = browserTimers,
): () => void {
  const timers = environment;
  const storage = environment.storage ?? browserStorage;
  const clips = environment.clips === undefined ? browserClips() : environment.clips;
  let finished = false;
  let stopped = false;
  let frame: unknown = null;
  let limit: unknown = null;
  let fadeOut: unknown = null;
  let retriedFromMemory = false;
  let memoryUrl = "";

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
    if (video) {
      try {
        video.volume = 0;
      } catch {
        // A video without volume control has nothing to silence.
      }
    }
    storage.write(SPLASH_SEEN_KEY, "1");
    hooks.onExiting();
    fadeOut = timers.setTimeout(() => {
      fadeOut = null;
      releaseMedia();
      if (memoryUrl) clips?.revokeObjectUrl(memoryUrl);
      if (!stopped) hooks.onDone();
    }, SPLASH_FADE_OUT_MS);
  }

  limit = timers.setTimeout(finish, SPLASH_LIMIT_MS);
  if (!video) {
    finish();
    return stop;
  }

  // Full volume until the last stretch, then down to silence as the clip ends.
  function fade(): void {
    frame = null;
    if (!video || finished || stopped || video.paused || video.ended) return;
    const volume = fadedVolume(video);
    if (volume !== null) video.volume = volume;
    frame = timers.requestFrame(fade);
  }

  const play = (): Promise<void> => {
    try {
      return Promise.resolve(video.play());
    } catch (error) {
      return Promise.reject(error);
    }
  };

  // Autoplay with sound may be refused; a muted clip is allowed almost everywhere. A play()
  // refused because the source failed is left to the error handler below.
  function startPlayback(): void {
    play().catch(() => {
      if (finished || stopped || video!.error) return;
      video!.muted = true;
      return play().catch(() => {
        if (!video!.error) finish();
      });
    });
  }

  video.addEventListener("loadeddata", () => hooks.onReady(), { once: true });
  video.addEventListener("ended", finish);
  video.addEventListener("playing", () => {
    if (frame === null && !finished) frame = timers.requestFrame(fade);
  });
  // Some media stacks cannot stream from the app's own URL scheme (WebKitGTK hands such URLs to
  // GStreamer, which knows no source for them). The page itself can still fetch the clip, so a
  // source that fails is tried once more from memory; a second failure ends the splash.
  video.addEventListener("error", () => {
    if (finished || stopped) return;
    if (retriedFromMemory || !clips) {
      finish();
      return;
    }
    retriedFromMemory = true;
    clips
      .fetchClip(src)
      .then((blob) => {
        if (finished || stopped) return;
        memoryUrl = clips.objectUrl(blob);
        video.src = memoryUrl;
        startPlayback();
      })
      .catch(finish);
  });
  video.src = src;
  startPlayback();
  return stop;

  function stop(): void {
    stopped = true;
    stopFade();
    if (limit !== null) timers.clearTimeout(limit);
    if (fadeOut !== null) timers.clearTimeout(fadeOut);
    releaseMedia();
  }
}
