// The rules of a provider's credential pool that do not need the page: which credential serves,
// the accounts' names, marks and usage bars, the rotation history's lines, and the two-click
// confirmation of the account actions.
import { translate } from "../../../foundation/i18n/translate";
import { monthDayTime, supportedSignInKinds, type Provider } from "./providersModel";

export interface UsageWindow {
  label?: string;
  used?: number | null;
  limit?: number | null;
  usedFraction?: number | null;
  /** "exhausted" or "warning" colour the bar; anything else is fine. */
  status?: string;
  resetAt?: number | string | null;
}

export interface PoolAccount {
  id: string;
  nickname?: string | null;
  identityKey?: string | null;
  isCurrent?: boolean;
  /** Why the engine took the account out of rotation; null while it is active. */
  disabledCause?: string | null;
  expiresAt?: number | string | null;
  reason?: string | null;
  usage?: UsageWindow[];
}

export interface PoolKey {
  id: string;
  label?: string | null;
  preview?: string;
  isCurrent?: boolean;
  addedAt?: number;
}

export interface KeyPool {
  current: unknown;
  keys: unknown[];
}

export type PoolTab = "oauth" | "keys";

/** The tabs a provider's pool shows, and the one it opens on. */
export function poolTabs(provider: Provider): { tabs: PoolTab[]; initial: PoolTab } {
  const kinds = supportedSignInKinds(provider);
  const tabs: PoolTab[] = [];
  if (kinds.includes("oauth")) tabs.push("oauth");
  if (kinds.includes("apiKey")) tabs.push("keys");
  const byOAuth = provider.connected === true && provider.authType === "oauth" && tabs.includes("oauth");
  return { tabs, initial: byOAuth || !tabs.includes("keys") ? (tabs[0] ?? "keys") : "keys" };
}

export const isAccountActive = (account: PoolAccount): boolean => account.disabledCause == null;

export const accountName = (account: PoolAccount): string => account.nickname || account.identityKey || `#${account.id}`;

export function accountCounts(accounts: readonly PoolAccount[]): { active: number; disabled: number } {
  const active = accounts.filter(isAccountActive).length;
  return { active, disabled: accounts.length - active };
}

export type AccountsView = "probing" | "failed" | "empty" | "list";

/** What the accounts tab shows: the probe's wait only while nothing is known yet. */
export function accountsView(entry: { accounts: unknown[]; probed: boolean } | null, failed: boolean, probing: boolean): AccountsView {
  if (entry && entry.accounts.length > 0) return "list";
  if (probing && !entry?.probed) return "probing";
  if (failed) return "failed";
  return "empty";
}

/** "current" for the serving account, "standby" for another active one, none for a disabled one. */
export function accountMark(account: PoolAccount): "current" | "standby" | null {
  if (account.isCurrent) return "current";
  return isAccountActive(account) ? "standby" : null;
}

/** The pool's current key: the one marked current, else the one the pool names. */
export function currentKey(pool: KeyPool | null): PoolKey | null {
  const keys = (pool?.keys ?? []) as PoolKey[];
  return keys.find((key) => key.isCurrent) ?? keys.find((key) => key.id === pool?.current) ?? null;
}

/**
 * What "当前生效" names: the current key's preview when a key serves, else the current (or first)
 * active account. Null while a list it depends on is not loaded yet, so the line does not flip
 * from an account to a key as the loads arrive.
 */
export function servingCredential(
  provider: Provider,
  keyPool: KeyPool | null,
  accounts: readonly PoolAccount[] | null,
): string | null {
  const { tabs } = poolTabs(provider);
  if (tabs.includes("keys")) {
    if (!keyPool) return null;
    const key = currentKey(keyPool);
    if (key) return key.preview || key.label || key.id;
  }
  if (!tabs.includes("oauth") || !accounts) return null;
  const active = accounts.filter(isAccountActive);
  const serving = active.find((account) => account.isCurrent) ?? active[0];
  return serving ? accountName(serving) : null;
}

/** A time the engine sent as milliseconds or as an ISO text, as MM-DD HH:MM; "" when unknown. */
export function poolTime(value: number | string | null | undefined): string {
  if (typeof value === "string" && value.trim()) return monthDayTime(Date.parse(value));
  return typeof value === "number" ? monthDayTime(value) : "";
}

const amount = (n: unknown): string => (typeof n === "number" && Number.isFinite(n) ? String(Math.round(n * 100) / 100) : "?");

export interface UsageBar {
  used: string;
  limit: string;
  /** 0…1, or null when neither the fraction nor both amounts are known. */
  fraction: number | null;
  tone: "danger" | "warning" | "success";
}

export function usageBar(window: UsageWindow): UsageBar {
  const given = typeof window.usedFraction === "number" && Number.isFinite(window.usedFraction) ? window.usedFraction : null;
  const derived =
    typeof window.used === "number" && typeof window.limit === "number" && window.limit > 0 && Number.isFinite(window.used) ? window.used / window.limit : null;
  const fraction = given ?? derived;
  const tone = window.status === "exhausted" ? "danger" : window.status === "warning" ? "warning" : "success";
  return { used: amount(window.used), limit: amount(window.limit), fraction: fraction === null ? null : Math.min(1, Math.max(0, fraction)), tone };
}

/** One record of the engine's credential-rotation history. */
export interface RotationRecord {
  ts?: number;
  /** "rotated", "exhausted", "failed"; anything else means there was no pool to rotate in. */
  outcome?: string;
  from?: string | null;
  to?: string | null;
  code?: string | null;
  tried?: number | null;
  total?: number | null;
}

export interface RotationLine {
  time: string;
  text: string;
  tone: "success" | "warning" | "danger" | "muted";
}

const known = (text: unknown): text is string => typeof text === "string" && text.trim() !== "";
const count = (n: unknown): string => (typeof n === "number" && Number.isFinite(n) ? String(n) : "?");

export function rotationLine(record: RotationRecord): RotationLine {
  const time = poolTime(record.ts);
  const attempt =
    record.tried == null && record.total == null ? "" : ` · ${translate("settings.providers.rotationAttempt", { tried: count(record.tried), total: count(record.total) })}`;
  switch (record.outcome) {
    case "rotated": {
      const from = known(record.from) ? record.from : "?";
      const to = known(record.to) ? record.to : "?";
      return { time, tone: "success", text: `${translate("settings.providers.rotationOkRotated")} ${from} → ${to}${attempt}` };
    }
    case "exhausted": {
      const from = known(record.from) ? ` · ${translate("settings.providers.rotationFrom")} ${record.from}` : "";
      return { time, tone: "warning", text: `${translate("settings.providers.rotationOkExhausted")}${from}${attempt}` };
    }
    case "failed": {
      const code = known(record.code) ? `（${record.code}）` : "";
      return { time, tone: "danger", text: `${translate("settings.providers.rotationOkFailed")}${code}${attempt}` };
    }
    default:
      return { time, tone: "muted", text: translate("settings.providers.rotationOkNoPool") };
  }
}

/** The history newest first; records without a time go last in the engine's order. */
export function rotationRecordsNewestFirst(records: readonly RotationRecord[]): RotationRecord[] {
  const ts = (record: RotationRecord) => (typeof record.ts === "number" && Number.isFinite(record.ts) ? record.ts : -Infinity);
  return records
    .map((record, index) => ({ record, index }))
    .sort((a, b) => ts(b.record) - ts(a.record) || a.index - b.index)
    .map(({ record }) => record);
}

/**
 * A click on a destructive action that needs a second click: the first arms it (and disarms any
 * other armed one), the second on the same action fires it.
 */
export function twoClick(armed: string | null, action: string): { armed: string | null; fire: boolean } {
  return armed === action ? { armed: null, fire: true } : { armed: action, fire: false };
}
