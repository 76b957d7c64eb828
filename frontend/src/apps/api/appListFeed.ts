// The window's latest list of installed apps: every list load of the window feeds it, so the app
// stage and the frame pool see what the pane or page that loaded it sees, without loading it
// again. An answer to a request older than the one last applied is dropped.
import { createSignal, type Accessor } from "solid-js";
import type { InstalledApp } from "./installed";

const [latest, setLatest] = createSignal<readonly InstalledApp[] | null>(null);
let started = 0;
let applied = 0;

/** Call when a list request starts; hand its answer to the returned function. */
export function beginAppListLoad(): (apps: InstalledApp[]) => void {
  const request = ++started;
  return (apps) => {
    if (request < applied) return;
    applied = request;
    setLatest(apps);
  };
}

/** Reactive: the latest installed-app list of the window, null before the first load. */
export const latestAppList: Accessor<readonly InstalledApp[] | null> = latest;

export function resetAppListFeedForTests(): void {
  started = 0;
  applied = 0;
  setLatest(null);
}
