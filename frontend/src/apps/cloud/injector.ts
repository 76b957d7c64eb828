// Cloud configuration of cloud apps: asked of the daemon once per app, owner and sign-in, shared
// by every frame of the app (the app and its phone preview), cached until shortly before it
// expires, retried with a growing delay after failures, and posted into each frame on request,
// on load and after a sign-in change (which first resets the app).
import { isCloudAppManifest, type InstalledApp } from "../api/installed";
import { isObject } from "../api/request";
import {
  fetchUiOpenDeliveries,
  isUsable,
  normaliseDeliveries,
  REQUEST_CONFIG,
  type CloudNotice,
  type NormalisedDeliveries,
} from "./deliveries";
import { isFromFrame, postToFrame } from "./frameTarget";
import { windowCloudSession, type CloudSession } from "./signInGeneration";

export const FAILURE_WINDOW_MS = 5_000;
export const RETRY_DELAYS_MS = [5_000, 10_000, 20_000, 30_000] as const;
const LOG_PREFIX = "[cloud-app]";
const MISSING_OWNER: CloudNotice = {
  code: "not-logged-in",
  message: "未登录：应用缺少 ownerUserId（通常因未登录时安装），无法获取云端配置",
};

type FetchDeliveries = (appId: string) => Promise<unknown[]>;

export interface CloudDeliveryDeps {
  session: CloudSession;
  now(): number;
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
  fetchUiOpenDeliveries: FetchDeliveries;
  /** Loads the frame's page again (its app then starts over with the new identity). */
  reloadFrame(frame: HTMLIFrameElement): void;
}

export interface InjectorOptions {
  logPrefix?: string;
  /** The window whose messages carry the frame's requests (the host window). */
  windowTarget?: Window;
  deps?: { fetchUiOpenDeliveries?: FetchDeliveries };
}

export interface CloudConfigInjector {
  refresh(): void;
  cleanup(): void;
}

interface Failure {
  until: number;
  attempt: number;
  terminal: CloudNotice | null;
}

interface Peer {
  /** When the app last asked and has not been answered yet. */
  waitingSince: number | null;
  deliver(): void;
  postError(notice: CloudNotice): void;
  rejoin(): void;
}

interface Entry {
  pluginId: string;
  key: string;
  generation: number;
  retired: boolean;
  cache: NormalisedDeliveries | null;
  inFlight: Promise<NormalisedDeliveries | null> | null;
  failure: Failure | null;
  retryTimer: unknown;
  peers: Set<Peer>;
  fetch: FetchDeliveries;
  logPrefix: string;
}

/** The owner the app's configuration is minted for, or null. */
export function cloudOwnerOf(manifest: unknown): string | null {
  if (!isObject(manifest)) return null;
  const owner = manifest.ownerUserId ?? (isObject(manifest.cloud) ? manifest.cloud.ownerUserId : undefined);
  return typeof owner === "string" && owner ? owner : typeof owner === "number" ? String(owner) : null;
}

export function createCloudConfigDelivery(overrides: Partial<CloudDeliveryDeps> = {}) {
  const deps: CloudDeliveryDeps = {
    session: overrides.session ?? windowCloudSession(),
    now: () => Date.now(),
    setTimer: (run, ms) => setTimeout(run, ms),
    clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    fetchUiOpenDeliveries,
    reloadFrame: (frame) => {
      const src = frame.src;
      frame.src = src;
    },
    ...overrides,
  };
  const entries = new Map<string, Entry>();

  const isValid = (entry: Entry) => !entry.retired && entry.generation === deps.session.generation() && deps.session.signedIn();

  function entryFor(pluginId: string, owner: string, fetch: FetchDeliveries, logPrefix: string): Entry {
    const generation = deps.session.generation();
    const key = JSON.stringify([pluginId, owner, generation]);
    let entry = entries.get(key);
    if (!entry) {
      entry = { pluginId, key, generation, retired: false, cache: null, inFlight: null, failure: null, retryTimer: null, peers: new Set(), fetch, logPrefix };
      entries.set(key, entry);
    }
    return entry;
  }

  function clearRetry(entry: Entry): void {
    if (entry.retryTimer !== null) deps.clearTimer(entry.retryTimer);
    entry.retryTimer = null;
  }

  function countFailure(entry: Entry, error: unknown): void {
    if (!isValid(entry)) return;
    const status = (error as { status?: unknown } | null)?.status;
    const terminal =
      typeof status === "number" && status >= 400 && status <= 499 && status !== 408 && status !== 429
        ? { code: "host-error", message: error instanceof Error ? error.message : String(error) }
        : null;
    entry.failure = { until: deps.now() + FAILURE_WINDOW_MS, attempt: (entry.failure?.attempt ?? 0) + 1, terminal };
    if (terminal) for (const peer of entry.peers) if (peer.waitingSince !== null) peer.postError(terminal);
    if (entry.retryTimer !== null) return;
    const delay = RETRY_DELAYS_MS[Math.min(entry.failure.attempt, RETRY_DELAYS_MS.length) - 1]!;
    entry.retryTimer = deps.setTimer(() => {
      entry.retryTimer = null;
      if (!isValid(entry) || entry.peers.size === 0) return;
      if (isUsable(entry.cache, deps.now())) entry.failure = null;
      else void fetchFor(entry, true);
    }, delay);
  }

  // Priority and other requests both start at once: nothing limits how many run together.
  function fetchFor(entry: Entry, force = false): Promise<NormalisedDeliveries | null> {
    if (!isValid(entry)) return Promise.resolve(null);
    if (entry.inFlight) return entry.inFlight;
    if (!force && entry.failure && deps.now() < entry.failure.until) return Promise.resolve(null);
    const run = (async (): Promise<NormalisedDeliveries | null> => {
      if (!isValid(entry)) return null;
      if (isUsable(entry.cache, deps.now())) return entry.cache;
      try {
        const deliveries = await entry.fetch(entry.pluginId);
        if (!isValid(entry)) return null;
        const cache = normaliseDeliveries(deliveries, { logPrefix: entry.logPrefix, pluginId: entry.pluginId });
        entry.cache = cache;
        if (cache.sends.length === 0 && cache.errorNotices.length === 0) {
          countFailure(entry, null);
          return null;
        }
        entry.failure = null;
        clearRetry(entry);
        for (const peer of [...entry.peers]) if (peer.waitingSince !== null) peer.deliver();
        return cache;
      } catch (error) {
        console.error(`${entry.logPrefix} ui-open fetch failed`, { pluginId: entry.pluginId, err: error });
        countFailure(entry, error);
        return null;
      }
    })().finally(() => {
      if (entry.inFlight === run) entry.inFlight = null;
    });
    entry.inFlight = run;
    return run;
  }

  function retireAll(): void {
    const peers = [...entries.values()].flatMap((entry) => {
      entry.retired = true;
      entry.cache = null;
      clearRetry(entry);
      return [...entry.peers];
    });
    entries.clear();
    for (const peer of peers) peer.rejoin();
  }
  deps.session.onChange(retireAll);

  function attach(frame: HTMLIFrameElement, app: InstalledApp, options: InjectorOptions = {}): CloudConfigInjector | undefined {
    if (!isCloudAppManifest(app?.manifest)) return undefined;
    const pluginId = app.manifest.id;
    const logPrefix = options.logPrefix ?? LOG_PREFIX;
    const host = options.windowTarget ?? window;
    const owner = cloudOwnerOf(app.manifest);

    if (owner === null) {
      console.warn(`${logPrefix} plugin.json missing ownerUserId — cannot fetch Supabase config`, { pluginId });
      const answerMissingOwner = (event: MessageEvent) => {
        if (isFromFrame(frame, event) && isObject(event.data) && event.data.type === REQUEST_CONFIG) {
          postToFrame(frame, { type: "zuvi:cloud:error", ...MISSING_OWNER });
        }
      };
      host.addEventListener("message", answerMissingOwner);
      return { refresh: () => {}, cleanup: () => host.removeEventListener("message", answerMissingOwner) };
    }

    const fetch = options.deps?.fetchUiOpenDeliveries ?? deps.fetchUiOpenDeliveries;
    let alive = true;
    let entry: Entry;
    let identity: string | null = null;
    let reloadPending = false;
    let deliveries = 0;

    const postError = (notice: CloudNotice) => postToFrame(frame, { type: "zuvi:cloud:error", code: notice.code, message: notice.message });

    const peer: Peer = {
      waitingSince: null,
      deliver() {
        const cache = entry.cache;
        if (!alive || reloadPending || !isValid(entry) || !cache) return;
        const next = cache.sends.map((send) => send.payload.cloudIdentity).find((value): value is string => typeof value === "string" && value !== "") ?? null;
        if (identity !== null && next !== null && next !== identity) {
          identity = next;
          reloadPending = true;
          deps.reloadFrame(frame);
          return;
        }
        if (next !== null) identity = next;
        peer.waitingSince = null;
        deliveries += 1;
        for (const send of cache.sends) {
          const payload = typeof send.payload.cloudIdentity === "string" ? { ...send.payload, cloudGeneration: entry.generation } : send.payload;
          postToFrame(frame, payload);
        }
        for (const notice of cache.errorNotices) postError(notice);
      },
      postError,
      rejoin() {
        if (!alive) return;
        join();
        peer.waitingSince = null;
        deliveries += 1;
        postToFrame(frame, { type: "zuvi:cloud:reset", cloudGeneration: entry.generation });
        if (deps.session.signedIn()) request();
      },
    };

    function join(): void {
      entry = entryFor(pluginId, owner!, fetch, logPrefix);
      entry.peers.add(peer);
    }

    function request(): void {
      if (!alive) return;
      peer.waitingSince = deps.now();
      if (isUsable(entry.cache, deps.now())) return peer.deliver();
      const asked = entry;
      const before = asked.failure;
      void fetchFor(asked).then((cache) => {
        if (!alive || asked !== entry) return;
        if (cache) {
          if (peer.waitingSince !== null) peer.deliver();
        } else if (asked.failure?.terminal && asked.failure === before) {
          postError(asked.failure.terminal);
        }
      });
    }

    const onMessage = (event: MessageEvent) => {
      if (!isFromFrame(frame, event) || !isObject(event.data) || typeof event.data.type !== "string") return;
      const types = entry.cache?.requestMessages ?? [REQUEST_CONFIG];
      if (event.data.type === REQUEST_CONFIG || types.includes(event.data.type)) request();
    };

    const onLoad = () => {
      reloadPending = false;
      if (isUsable(entry.cache, deps.now())) return peer.deliver();
      const before = deliveries;
      const asked = entry;
      void fetchFor(asked).then((cache) => {
        if (cache && alive && asked === entry && deliveries === before) peer.deliver();
      });
    };

    join();
    host.addEventListener("message", onMessage);
    frame.addEventListener("load", onLoad);
    return {
      refresh: request,
      cleanup() {
        alive = false;
        entry.peers.delete(peer);
        host.removeEventListener("message", onMessage);
        frame.removeEventListener("load", onLoad);
      },
    };
  }

  return { attach, entryCount: () => entries.size };
}

let windowDelivery: ReturnType<typeof createCloudConfigDelivery> | null = null;

/** One injector for a frame of a cloud app; nothing for other apps. */
export function attachCloudConfigInjector(frame: HTMLIFrameElement, app: InstalledApp, options?: InjectorOptions): CloudConfigInjector | undefined {
  windowDelivery ??= createCloudConfigDelivery();
  return windowDelivery.attach(frame, app, options);
}
