// The window's home state engine and insights generator, wired to the engine, the daemon, local
// storage and the seams of pieces that land later.
import { accountApiBaseUrl, agentBaseUrl, daemonBaseUrl } from "../../foundation/bridge/runtime";
import { listStoredKeys, readStoredString, writeStoredString } from "../../foundation/bridge/storage";
import { daemonFetch } from "../../foundation/daemon";
import { agentApi, onOwnerChange } from "../../foundation/engine";
import { currentLanguage } from "../../foundation/i18n/language";
import { createHomeInsightsGenerator, type InsightsConfig } from "./attention/insights";
import type { Timers } from "./attention/sourceCalls";
import type { HomeAttentionSources, PublishedApp } from "./attention/types";
import { appUpdatesSeam, homeTimersSeam, whoamiSeam } from "./seams";
import { environmentKey } from "./state/accountScope";
import { createHomeStateEngine } from "./state/homeStateEngine";

const windowTimers: Timers = {
  now: () => Date.now(),
  setTimer: (fn, ms) => setTimeout(fn, ms),
  clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/** The apps this user published, with their download counts, through the daemon. */
async function listPublishedApps(signal: AbortSignal): Promise<PublishedApp[]> {
  const response = await daemonFetch("/ext/market/published", { signal });
  if (!response.ok) throw new Error("published unavailable");
  const body = (await response.json().catch(() => null)) as { ok?: unknown; data?: { items?: unknown } } | null;
  const items = body?.ok === true ? body.data?.items : undefined;
  if (!Array.isArray(items)) throw new Error("published invalid");
  return items.flatMap((item) => {
    const row = item as Record<string, unknown>;
    const valid = typeof row?.id === "string" && typeof row.name === "string" && typeof row.downloads === "number" && Number.isFinite(row.downloads);
    return valid ? [{ id: row.id as string, name: row.name as string, downloads: row.downloads as number }] : [];
  });
}

const listOf = (answer: unknown) => (Array.isArray(answer) ? answer : []);

export const homeSources: HomeAttentionSources = {
  listSessions: (signal) => agentApi.listSessions!({ workspace: "all", limit: 30 }, { signal }),
  listTimers: (signal) => homeTimersSeam.get().listTimers(signal),
  listPublished: listPublishedApps,
  listUpdates: (signal) => appUpdatesSeam.get()(signal),
  async listPendingRequests(workspace, signal) {
    const options = workspace === null ? { signal } : { signal, workspace };
    const [questions, permissions] = await Promise.all([agentApi.listPendingQuestions!(options), agentApi.listPendingPermissions!(options)]);
    return [...listOf(questions), ...listOf(permissions)];
  },
  getTodos: (sessionId, signal) => agentApi.getTodos!({ sessionId }, { signal }),
  getMessages: (sessionId, signal) => agentApi.getMessages!(sessionId, { limit: 8 }, { signal }),
  timerRuns: (timerId, signal) => homeTimersSeam.get().timerRuns(timerId, signal),
};

export const homeInsights = createHomeInsightsGenerator({
  async loadConfig() {
    const config = (await agentApi.auxConfig!()) as { homeInsights?: InsightsConfig } | null;
    return config?.homeInsights;
  },
  complete: ({ signal, ...request }) => agentApi.auxComplete!({ ...request, signal }),
  language: currentLanguage,
  timers: windowTimers,
});

export const homeState = createHomeStateEngine({
  environmentKey: () => environmentKey(daemonBaseUrl(), agentBaseUrl(), accountApiBaseUrl()),
  language: currentLanguage,
  timers: windowTimers,
  storage: {
    read: (key) => readStoredString(key),
    write(key, value) {
      let stored = true;
      writeStoredString(key, value, () => (stored = false));
      return stored;
    },
    keys: listStoredKeys,
  },
  whoami: () => whoamiSeam.get()(),
  onIdentityChange: onOwnerChange,
  onStorage(listener) {
    const onStorage = (event: StorageEvent) => {
      if (event.storageArea === null || event.storageArea === window.localStorage) listener(event.key);
    };
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  },
  sources: homeSources,
});
