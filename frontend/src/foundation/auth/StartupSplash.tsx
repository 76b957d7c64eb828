// The start-up splash. When the start-up page plays it, this only waits for it to end; otherwise
// (a page without the start-up script) it plays the splash itself by the same rules.
import { createSignal, onCleanup, onMount, Show, type JSX } from "solid-js";
import { writeStoredString } from "../bridge";
import { chooseStartupVideo, playSplash, SPLASH_SEEN_KEY } from "./splashPlayback";
import "./startupSplash.css";

export interface StartupSplashProps {
  onDone: () => void;
}

export function StartupSplash(props: StartupSplashProps): JSX.Element {
  const preload = typeof document === "undefined" ? null : document.getElementById("zuvi-preload-splash");
  const pending = typeof window === "undefined" ? undefined : window.__ZUVI_STARTUP_VIDEO_PROMISE__;
  if (preload && pending && typeof pending.then === "function") {
    let mounted = true;
    onCleanup(() => {
      mounted = false;
    });
    const settle = () => {
      writeStoredString(SPLASH_SEEN_KEY, "1");
      preload.remove();
      if (mounted) props.onDone();
    };
    pending.then(settle, settle);
    return null;
  }
  return <OwnSplash onDone={props.onDone} />;
}

function OwnSplash(props: StartupSplashProps): JSX.Element {
  const [ready, setReady] = createSignal(false);
  const [exiting, setExiting] = createSignal(false);
  let video: HTMLVideoElement | undefined;
  onMount(() => {
    const src = window.__ZUVI_STARTUP_VIDEO_SRC__ || chooseStartupVideo();
    const stop = playSplash(video ?? null, src, {
      onReady: () => setReady(true),
      onExiting: () => setExiting(true),
      onDone: () => props.onDone(),
    });
    onCleanup(stop);
  });
  return (
    <div class="zuvi-startup-splash" classList={{ "is-exiting": exiting() }} aria-label="Zuvi startup">
      <video ref={video} class="zuvi-startup-video" classList={{ "is-ready": ready() }} autoplay playsinline preload="auto" />
      <Show when={!ready()}>
        <div class="zuvi-startup-loading">
          <div class="zuvi-startup-spinner" />
        </div>
      </Show>
    </div>
  );
}
