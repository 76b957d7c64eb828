// Installed apps and their lifecycle, the app's source folder, the daemon's external opener and
// the cloud-app test of a manifest. An id that is not a valid app id never reaches the daemon:
// each call then fails the way it fails for a refusal.
import { beginAppListLoad } from "./appListFeed";
import { appsFetch, checkedId, errorMessage, INVALID_APP_ID, isObject, readAnswer, readObject, textOr, type Json } from "./request";

export type AppStatus = "foreground" | "background" | "stopped" | "disabled";

export interface AppManifest {
  id: string;
  name?: string;
  version?: string;
  description?: string;
  author?: string;
  type?: string;
  icon?: string;
  ui?: { entry?: string; mobile?: string };
  background?: { enabled?: boolean };
  providers?: unknown;
  services?: unknown;
  cloud?: { enabled?: boolean; ownerUserId?: string };
  ownerUserId?: string;
  [field: string]: unknown;
}

export interface InstalledApp {
  manifest: AppManifest;
  status?: AppStatus;
  installedAt?: string;
  dataDir?: string;
  mobileContentHash?: string;
  [field: string]: unknown;
}

export async function listPlugins(): Promise<InstalledApp[]> {
  const publish = beginAppListLoad();
  const response = await appsFetch("/ext/list");
  if (!response.ok) return [];
  const answer = await readAnswer(response);
  const apps = Array.isArray(answer) ? (answer as InstalledApp[]) : [];
  publish(apps);
  return apps;
}

export async function listPluginsOrThrow(): Promise<InstalledApp[]> {
  const publish = beginAppListLoad();
  const response = await appsFetch("/ext/list");
  if (!response.ok) throw new Error(`Failed to load plugins: HTTP ${response.status}`);
  const answer = await readAnswer(response);
  const apps = Array.isArray(answer) ? (answer as InstalledApp[]) : [];
  publish(apps);
  return apps;
}

export async function getPlugin(id: string): Promise<InstalledApp | null> {
  const path = checkedId(id);
  if (!path) return null;
  const response = await appsFetch(`/ext/${path}`);
  if (!response.ok) return null;
  const answer = await readAnswer(response);
  return isObject(answer) ? (answer as InstalledApp) : null;
}

const FOREGROUND_REFUSED = "应用无法打开，请检查当前账号的访问权限";

export async function showPluginInForeground(id: string): Promise<true> {
  const path = checkedId(id);
  if (!path) throw new Error(FOREGROUND_REFUSED);
  const response = await appsFetch(`/ext/${path}/foreground`, { method: "POST" });
  const answer = await readObject(response);
  if (!response.ok || answer.ok !== true) throw new Error(textOr(answer.error, FOREGROUND_REFUSED));
  return true;
}

/** A lifecycle step: whether the daemon said `ok`; only a network failure throws. */
async function lifecycle(id: string, step: string, method = "POST", timeoutMs?: number): Promise<boolean> {
  const path = checkedId(id);
  if (!path) return false;
  const response = await appsFetch(step ? `/ext/${path}/${step}` : `/ext/${path}`, { method, timeoutMs });
  return (await readObject(response)).ok === true;
}

export const hidePluginToBackground = (id: string) => lifecycle(id, "background");
export const stopPlugin = (id: string) => lifecycle(id, "stop");
export const disablePlugin = (id: string) => lifecycle(id, "disable");
export const enablePlugin = (id: string) => lifecycle(id, "enable");
export const uninstallPlugin = (id: string) => lifecycle(id, "", "DELETE", 30_000);

export interface AppSourceInfo {
  sourcePath: string | null;
  installDir: string | null;
  sourceExists: boolean;
}

export async function getAppSourceInfo(id: string): Promise<AppSourceInfo | null> {
  const path = checkedId(id);
  if (!path) return null;
  const response = await appsFetch(`/ext/${path}/source`);
  if (response.status === 404) return null;
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  const answer = await readObject(response);
  if (answer.ok !== true) return null;
  const record: Json = isObject(answer.record) ? answer.record : {};
  const text = (value: unknown) => (typeof value === "string" ? value : null);
  return { sourcePath: text(record.sourcePath), installDir: text(record.installDir), sourceExists: answer.sourceExists === true };
}

export type ExternalTargetAction = "default-app" | "reveal" | "system-browser";
export type ExternalTargetOutcome = { ok: true } | { ok: false; error: string; code?: string };

/** Opens a file in its default app, shows it in its folder, or opens a page in the system browser. */
export async function openExternalTarget(action: ExternalTargetAction, target: string): Promise<ExternalTargetOutcome> {
  let response: Response;
  try {
    response = await appsFetch("/sysapp/open-external", { json: { action, target } });
  } catch (error) {
    return { ok: false, error: errorMessage(error) };
  }
  const answer = await readObject(response);
  if (response.ok && answer.ok !== false) return { ok: true };
  const error = textOr(answer.error, `HTTP ${response.status}`);
  return typeof answer.code === "string" ? { ok: false, error, code: answer.code } : { ok: false, error };
}

const CLOUD_SERVICE = "cloud.zuvi.supabase";

/** Whether the app declares the cloud service, or switches its cloud part on. */
export function isCloudAppManifest(manifest: unknown): boolean {
  if (!isObject(manifest)) return false;
  const services = manifest.services;
  const values = Array.isArray(services) ? services : isObject(services) ? Object.values(services) : [];
  if (values.some((service) => service === CLOUD_SERVICE || (isObject(service) && service.service === CLOUD_SERVICE))) return true;
  return isObject(manifest.cloud) && manifest.cloud.enabled === true;
}

export { INVALID_APP_ID };
