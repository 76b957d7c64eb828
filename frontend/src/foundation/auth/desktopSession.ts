// The desktop session token names the daemon's login session. It lives in memory, backed up in
// the daemon; it is never kept in local storage, and a copy an older version left there is
// moved into memory once and deleted.
import { readStoredString, removeStoredKey } from "../bridge";
import { gatewayRequest } from "../cloud/gateway";
import { resetCloudGeneration } from "../cloud/generation";
import { authDebug } from "./debugLog";

export const LEGACY_DESKTOP_SESSION_KEY = "zuvi:desktop-session";
const BACKUP_PATH = "/auth/desktop-session";

let memory: string | null = null;
let lastSeen: string | null = null;
let migrated = false;
const clearedListeners = new Set<() => void>();

function migrateStoredCopy(): void {
  if (migrated) return;
  migrated = true;
  const stored = readStoredString(LEGACY_DESKTOP_SESSION_KEY)?.trim();
  removeStoredKey(LEGACY_DESKTOP_SESSION_KEY);
  if (stored && !memory) memory = stored;
}

export function desktopSessionToken(): string | null {
  migrateStoredCopy();
  return memory;
}

export function initDesktopSession(token: string): void {
  migrateStoredCopy();
  if (token !== lastSeen) {
    lastSeen = token;
    resetCloudGeneration();
  }
  memory = token;
  void gatewayRequest(BACKUP_PATH, { method: "PUT", body: JSON.stringify({ sessionToken: token }) }).catch(() => {});
}

export async function restoreDesktopSession(signal?: AbortSignal): Promise<boolean> {
  const held = desktopSessionToken();
  if (held) {
    initDesktopSession(held);
    return true;
  }
  try {
    const answer = await gatewayRequest<{ sessionToken?: unknown }>(BACKUP_PATH, { signal });
    const token = typeof answer?.sessionToken === "string" ? answer.sessionToken.trim() : "";
    if (!token) return false;
    initDesktopSession(token);
    authDebug("[auth] localStorage 登录态缺失，已从 daemon 备份恢复（疑似 Tracking Prevention/origin 变化/数据目录重置）");
    return true;
  } catch {
    return false;
  }
}

/** Listeners drop data cached for the signed-out account (usage, billing). */
export function onDesktopSessionCleared(listener: () => void): () => void {
  clearedListeners.add(listener);
  return () => clearedListeners.delete(listener);
}

export function clearDesktopSession(): void {
  migrateStoredCopy();
  memory = null;
  lastSeen = null;
  resetCloudGeneration();
  for (const listener of [...clearedListeners]) listener();
  void gatewayRequest(BACKUP_PATH, { method: "DELETE" }).catch(() => {});
}

export function resetDesktopSessionForTests(): void {
  memory = lastSeen = null;
  migrated = false;
}
