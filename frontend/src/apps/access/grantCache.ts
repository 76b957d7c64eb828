// The window's cache of the grant lists of the author's private apps, behind the tooltips that
// mark private apps: one request per app at a time, aborted when the entry is cleared.
import { createRoot, createSignal } from "solid-js";
import { appsFetch, checkedId, errorMessage, isObject, readObject } from "../api/request";
import type { AppGrant } from "./accessClient";

export type GrantEntry = { state: "ready"; grants: AppGrant[] } | { state: "error" };

export const GRANTS_TIMEOUT_MS = 15_000;

const entries = new Map<string, GrantEntry>();
const inFlight = new Map<string, { controller: AbortController; run: Promise<GrantEntry> }>();
const [version, setVersion] = createRoot(() => createSignal(0));

/** Moves after every change of the cache (tracked). */
export const appGrantsVersion = version;

/** The cached entry of an app (tracked through the version). */
export function appGrantsEntry(appId: string): GrantEntry | undefined {
  version();
  return entries.get(appId);
}

export function appGrantsLoading(appId: string): boolean {
  version();
  return inFlight.has(appId);
}

async function requestGrants(appId: string, signal: AbortSignal): Promise<AppGrant[]> {
  const path = checkedId(appId);
  if (!path) throw new Error("invalid_app_id");
  const response = await appsFetch(`/ext/market/access/${path}`, { signal, timeoutMs: GRANTS_TIMEOUT_MS });
  const answer = await readObject(response);
  const grants = isObject(answer.data) ? answer.data.grants : undefined;
  if (!answer.ok || !Array.isArray(grants)) throw new Error(typeof answer.error === "string" && answer.error ? answer.error : `HTTP ${response.status}`);
  return grants.filter((grant): grant is AppGrant => isObject(grant));
}

/** Loads an app's grants unless they are ready (or `force`); callers share a running request. */
export function loadAppGrants(appId: string, force = false): Promise<GrantEntry> {
  const known = entries.get(appId);
  if (!force && known?.state === "ready") return Promise.resolve(known);
  const running = inFlight.get(appId);
  if (running) return running.run;
  const controller = new AbortController();
  const current = { controller, run: Promise.resolve<GrantEntry>({ state: "error" }) };
  current.run = requestGrants(appId, controller.signal).then(
    (grants): GrantEntry => ({ state: "ready", grants }),
    (error): GrantEntry => {
      if (!controller.signal.aborted) console.warn("[apps] grant list failed:", errorMessage(error));
      return { state: "error" };
    },
  ).then((entry) => {
    if (inFlight.get(appId) === current) {
      inFlight.delete(appId);
      entries.set(appId, entry);
    }
    setVersion((n) => n + 1);
    return entry;
  });
  inFlight.set(appId, current);
  setVersion((n) => n + 1);
  return current.run;
}

/** Forgets one app's grants (aborting its request), or every app's. */
export function clearAppGrants(appId?: string): void {
  const ids = appId === undefined ? [...new Set([...entries.keys(), ...inFlight.keys()])] : [appId];
  for (const id of ids) {
    inFlight.get(id)?.controller.abort();
    inFlight.delete(id);
    entries.delete(id);
  }
  setVersion((n) => n + 1);
}

/** After a change: the app's grants are read again. */
export function refreshAppGrants(appId: string): Promise<GrantEntry> {
  clearAppGrants(appId);
  return loadAppGrants(appId, true);
}
