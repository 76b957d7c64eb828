// The start-up page's splash: plays one short clip once per installation by the shared rules
// and publishes a promise that settles when the splash has faded out (the sign-in gate waits
// for it). Runs before the entry module, inlined into the page by `startupSplashPage.ts`; it
// must never throw.
//
// The desktop shell may offer to play the clip in a view of its own laid over the window
// (`splash.html`, started by `startSplashViewPage`): a separate web process, so the media
// stack the clip needs leaves with it instead of staying in the page's process for good. The
// page then only waits for the shell to say the splash ended; without that offer (a plain
// browser, a backend without such views, a view that failed) it plays the clip itself.
import {
  chooseStartupVideo, playSplash, SPLASH_FADE_OUT_MS, SPLASH_SEEN_KEY, STARTUP_VIDEOS, type SplashClipLoader,
  type SplashStorage,
} from "../foundation/auth/splashPlayback";

/** Asks the shell to play the clip (`{clip}`) in its splash view; answers true once that splash has ended. */
export const SPLASH_VIEW_SHOW_COMMAND = "plugin:startup-splash|show";
/** The splash view's one command: its splash has ended. */
export const SPLASH_VIEW_ENDED_COMMAND = "plugin:startup-splash|ended";

type ShellInvoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;
type SplashWindow = Window & typeof globalThis;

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

function pageClips(win: SplashWindow): SplashClipLoader | null {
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

function shellInvoke(win: SplashWindow): ShellInvoke | null {
  const core = win.__ZUVI_SHELL__?.core;
  return core && typeof core.invoke === "function" ? core.invoke.bind(core) : null;
}

interface PageSplashHooks {
  onExiting(): void;
  onDone(): void;
}

/** Plays `source` (none: ends at once) in this document's splash elements by the shared rules. */
function playInPage(win: SplashWindow, doc: Document, source: string | null, storage: SplashStorage, hooks: PageSplashHooks): void {
  const video = source === null ? null : (doc.getElementById("zuvi-preload-video") as HTMLVideoElement | null);
  const loading = doc.getElementById("zuvi-preload-loading");
  playSplash(
    video,
    source ?? "",
    {
      onReady: () => {
        video?.classList.add("is-ready");
        loading?.remove();
      },
      onExiting: hooks.onExiting,
      onDone: hooks.onDone,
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
}

export function startPageSplash(win: SplashWindow, doc: Document): void {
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
    const playHere = () =>
      playInPage(win, doc, source, storage, { onExiting: () => splash?.classList.add("is-exiting"), onDone: resolve });
    // The shell's view played it: this page's splash layer (the same dark face) fades out
    // over what the window shows now.
    const handedOver = () => {
      storage.write(SPLASH_SEEN_KEY, "1");
      doc.getElementById("zuvi-preload-loading")?.remove();
      splash?.classList.add("is-exiting");
      win.setTimeout(resolve, SPLASH_FADE_OUT_MS);
    };
    const invoke = shellInvoke(win);
    if (!invoke) {
      playHere();
      return;
    }
    let asked: Promise<unknown>;
    try {
      asked = invoke(SPLASH_VIEW_SHOW_COMMAND, { clip: source });
    } catch (error) {
      asked = Promise.reject(error);
    }
    asked.then((shown) => (shown === true ? handedOver() : playHere()), playHere);
  });
}

/**
 * The shell's splash view (`splash.html?clip=...`): plays the clip the window's page chose (one
 * of the start-up clips, anything else ends at once) and tells the shell when it ends, which
 * closes this view and lets the page go on.
 */
export function startSplashViewPage(win: SplashWindow, doc: Document): void {
  const clip = new URLSearchParams(win.location.search).get("clip");
  const source = clip !== null && STARTUP_VIDEOS.includes(clip) ? clip : null;
  const splash = doc.getElementById("zuvi-preload-splash");
  playInPage(win, doc, source, pageStorage(win), {
    onExiting: () => {
      splash?.classList.add("is-exiting");
      try {
        void shellInvoke(win)?.(SPLASH_VIEW_ENDED_COMMAND).catch(() => undefined);
      } catch {
        // Without an answer the shell ends the view by its own time limit.
      }
    },
    onDone: () => undefined,
  });
}
