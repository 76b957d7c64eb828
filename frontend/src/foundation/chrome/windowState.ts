// Window state for the chrome: full screen, maximised, focused and a full-screen preview, kept in
// signals and mirrored on the body's classes for the style sheets.
import { createEffect, createSignal, onCleanup } from "solid-js";
import type { ChromeWindow, Unlisten } from "./currentWindow";
import type { WindowPlatform } from "./platform";

/** Delays of the re-reads after a resize: a maximise animates, so the answer settles late. */
export const REREAD_DELAYS_MS = [80, 240, 600] as const;

async function ask(query: () => Promise<unknown>): Promise<boolean> {
  try {
    return (await query()) === true;
  } catch {
    return false;
  }
}

export function createWindowState(win: ChromeWindow, platform: WindowPlatform) {
  const [fullscreen, setFullscreen] = createSignal(false);
  const [maximized, setMaximized] = createSignal(false);
  const [active, setActive] = createSignal(typeof document.hasFocus === "function" ? document.hasFocus() : true);
  const [previewFullscreen, setPreviewFullscreen] = createSignal(document.body.classList.contains("zuvi-preview-fullscreen"));
  const body = document.body;
  const fixedClasses = [
    "zuvi-frameless-window",
    platform === "macos" ? "zuvi-window-platform-mac" : "zuvi-window-platform-custom",
    `zuvi-window-platform-${platform}`,
  ];
  body.classList.add(...fixedClasses);

  createEffect(() => {
    body.classList.toggle("zuvi-window-active", active());
    body.classList.toggle("zuvi-window-inactive", !active());
    body.classList.toggle("zuvi-window-fullscreen", fullscreen());
    body.classList.toggle("zuvi-window-expanded", fullscreen() || maximized());
  });

  let disposed = false;
  const read = async () => {
    const [isFull, isMax] = await Promise.all([ask(() => win.isFullscreen()), ask(() => win.isMaximized())]);
    if (disposed) return;
    setFullscreen(isFull);
    setMaximized(isMax);
  };

  let frame = 0;
  let timers: ReturnType<typeof setTimeout>[] = [];
  const cancelRereads = () => {
    cancelAnimationFrame(frame);
    for (const timer of timers) clearTimeout(timer);
    timers = [];
  };
  const scheduleRereads = () => {
    cancelRereads();
    void read();
    frame = requestAnimationFrame(() => void read());
    timers = REREAD_DELAYS_MS.map((delay) => setTimeout(() => void read(), delay));
  };

  const observer = new MutationObserver(() => setPreviewFullscreen(body.classList.contains("zuvi-preview-fullscreen")));
  observer.observe(body, { attributes: true, attributeFilter: ["class"] });

  const focusFromDocument = () => setActive(document.visibilityState !== "hidden" && document.hasFocus());
  const onFocus = () => setActive(true);
  const onBlur = () => setActive(false);
  window.addEventListener("resize", scheduleRereads);
  window.addEventListener("focus", onFocus);
  window.addEventListener("blur", onBlur);
  document.addEventListener("visibilitychange", focusFromDocument);

  const unlisteners: Promise<Unlisten>[] = [
    win.onResized(scheduleRereads),
    win.onScaleChanged(scheduleRereads),
    win.onFocus(onFocus),
    win.onBlur(onBlur),
  ];
  void read();

  onCleanup(() => {
    disposed = true;
    cancelRereads();
    observer.disconnect();
    window.removeEventListener("resize", scheduleRereads);
    window.removeEventListener("focus", onFocus);
    window.removeEventListener("blur", onBlur);
    document.removeEventListener("visibilitychange", focusFromDocument);
    for (const pending of unlisteners) void pending.then((unlisten) => unlisten()).catch(() => {});
    body.classList.remove(
      ...fixedClasses,
      "zuvi-window-active",
      "zuvi-window-inactive",
      "zuvi-window-fullscreen",
      "zuvi-window-expanded",
    );
  });

  return { fullscreen, maximized, active, previewFullscreen, read, scheduleRereads };
}

export type WindowState = ReturnType<typeof createWindowState>;
