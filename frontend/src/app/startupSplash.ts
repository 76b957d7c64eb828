// The start-up page's splash: plays one short clip once per installation by the shared rules
// and publishes a promise that settles when the splash has faded out (the sign-in gate waits
// for it). Runs before the entry module, inlined into the page by `startupSplashPage.ts`; it
// must never throw.
import {
  chooseStartupVideo, playSplash, SPLASH_SEEN_KEY, type SplashClipLoader, type SplashStorage,
} from "../foundation/auth/splashPlayback";

function pageStorage(win: Window): SplashStorage {
  return {
    read: (key) => {
      try {
        return win.localStorage.getItem(key);
      } catch {
        return null;
      }
    },
    write: (key, value) => {
      try {
        win.localStorage.setItem(key, value);
      } catch {
        // Not remembered; the splash simply shows again next time.
      }
    },
  };
}

function pageClips(win: Window & typeof globalThis): SplashClipLoader | null {
  if (typeof win.fetch !== "function" || !win.URL || typeof win.URL.createObjectURL !== "function") return null;
  return {
    fetchClip: async (url) => {
      const response = await win.fetch(url);
      if (!response.ok) throw new Error(`startup clip ${response.status}`);
      return response.blob();
    },
    objectUrl: (blob) => win.URL.createObjectURL(blob),
    revokeObjectUrl: (url) => win.URL.revokeObjectURL(url),
  };
}

export function startPageSplash(win: Window & typeof globalThis, doc: Document): void {
  const storage = pageStorage(win);
  (win as Window & { ICONS_BASE_URI?: string }).ICONS_BASE_URI = "";
  const splash = doc.getElementById("zuvi-preload-splash");
  if (storage.read(SPLASH_SEEN_KEY) === "1") {
    splash?.remove();
    win.__ZUVI_STARTUP_VIDEO_SKIPPED__ = true;
    win.__ZUVI_STARTUP_VIDEO_PROMISE__ = Promise.resolve();
    return;
  }

  const source = chooseStartupVideo(undefined, storage);
  win.__ZUVI_STARTUP_VIDEO_SKIPPED__ = false;
  win.__ZUVI_STARTUP_VIDEO_SRC__ = source;
  win.__ZUVI_STARTUP_VIDEO_PROMISE__ = new Promise<void>((resolve) => {
    const video = doc.getElementById("zuvi-preload-video") as HTMLVideoElement | null;
    const loading = doc.getElementById("zuvi-preload-loading");
    playSplash(
      video,
      source,
      {
        onReady: () => {
          video?.classList.add("is-ready");
          loading?.remove();
        },
        onExiting: () => splash?.classList.add("is-exiting"),
        onDone: () => resolve(),
      },
      {
        setTimeout: (run, ms) => win.setTimeout(run, ms),
        clearTimeout: (handle) => win.clearTimeout(handle as number),
        requestFrame: (run) => win.requestAnimationFrame(() => run()),
        cancelFrame: (handle) => win.cancelAnimationFrame(handle as number),
        storage,
        clips: pageClips(win),
      },
    );
  });
}
