// Where a self-developed app's source lives, asked once per app, and the action that opens the
// source folder: the daemon's opener first, the system opener after it.
import { createSignal } from "solid-js";
import { openUrlWithFallback } from "../../foundation/bridge/openUrl";
import { getAppSourceInfo, openExternalTarget, type AppSourceInfo } from "../api/installed";

export const NO_LOCAL_SOURCE = "未找到该应用的本地源码（仅自己开发的应用可导航到源码）";
const OPEN_FAILED = "无法打开源码目录";

export type RevealOutcome = { ok: true; via: "native" | "daemon" } | { ok: false; error: string };

const cache = new Map<string, AppSourceInfo>();
const inFlight = new Map<string, Promise<void>>();
const [cacheVersion, setCacheVersion] = createSignal(0);

/** Asks the daemon for the app's source information unless it is cached; failures leave no entry. */
export function loadSourceInfo(id: string): Promise<void> {
  if (cache.has(id)) return Promise.resolve();
  let request = inFlight.get(id);
  if (!request) {
    request = getAppSourceInfo(id)
      .then((info) => {
        if (!info) return;
        cache.set(id, info);
        setCacheVersion((value) => value + 1);
      })
      .catch(() => undefined)
      .finally(() => inFlight.delete(id));
    inFlight.set(id, request);
  }
  return request;
}

/** Reactive: whether the cached information names a source folder that exists. */
export function hasLocalSource(id: string): boolean {
  cacheVersion();
  const info = cache.get(id);
  return Boolean(info?.sourceExists && info.sourcePath);
}

/** The cached source folder when it exists, else null. */
export function localSourcePath(id: string): string | null {
  return hasLocalSource(id) ? (cache.get(id)?.sourcePath ?? null) : null;
}

export async function revealAppSource(id: string): Promise<RevealOutcome> {
  await loadSourceInfo(id);
  const path = cache.get(id)?.sourcePath;
  if (!hasLocalSource(id) || !path) return { ok: false, error: NO_LOCAL_SOURCE };
  let daemonFailure = "";
  const outcome = await openUrlWithFallback(path, {
    app: () => openExternalTarget("default-app", path),
    appOrder: "first",
    kind: "path",
    onAppFailure: (text) => (daemonFailure = text),
  });
  if (outcome === "failed") return { ok: false, error: daemonFailure || OPEN_FAILED };
  return { ok: true, via: outcome === "system" ? "native" : "daemon" };
}

/** Forgets every cached entry; for tests. */
export function resetSourceInfoForTests(): void {
  cache.clear();
  inFlight.clear();
  setCacheVersion((value) => value + 1);
}
