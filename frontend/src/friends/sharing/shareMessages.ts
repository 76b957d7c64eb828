// The two structured messages of device sharing (a friend's request for access and the owner's
// answer), the device-name rule and the share periods. The readers are strict: anything that is
// not exactly one of these messages stays an ordinary text message.
import { isIdentifier, isPlainRecord } from "../protocol";

export type SharePermission = "device" | "workspace" | "files" | "workspace-create";
const PERMISSIONS: readonly SharePermission[] = ["device", "workspace", "files", "workspace-create"];
const MAX_PERMISSIONS = 4;
const WRITTEN_REASON = 500;
const READ_REASON = 2_000;
const MAX_RESULT_DEVICES = 16;

export interface ShareRequest {
  zuviFriendShareRequest: 1;
  id: string;
  permissions: SharePermission[];
  scope: Record<string, unknown>;
  workspaceCreate: boolean;
  reason: string;
}

export interface ShareResult {
  zuviFriendShareResult: 1;
  id: string;
  state: "approved" | "denied";
  devices?: string[];
}

const cut = (text: string, codePoints: number) => Array.from(text).slice(0, codePoints).join("");

export function writeShareRequest(input: {
  id: string;
  permissions?: SharePermission[];
  scope?: Record<string, unknown>;
  workspaceCreate?: boolean;
  reason?: string;
}): string {
  const request: ShareRequest = {
    zuviFriendShareRequest: 1,
    id: input.id,
    permissions: input.permissions ?? ["device", "workspace", "files"],
    scope: input.scope ?? { mode: "any" },
    workspaceCreate: input.workspaceCreate === true,
    reason: cut(input.reason ?? "", WRITTEN_REASON),
  };
  return JSON.stringify(request);
}

export function writeShareResult(id: string, state: "approved" | "denied", devices: readonly string[] = []): string {
  const result: ShareResult = { zuviFriendShareResult: 1, id, state };
  const named = devices.filter((name) => typeof name === "string" && name !== "").slice(0, MAX_RESULT_DEVICES);
  if (named.length) result.devices = named;
  return JSON.stringify(result);
}

function parseObject(text: unknown, marker: string): Record<string, unknown> | null {
  if (typeof text !== "string" || !text.startsWith("{")) return null;
  try {
    const value: unknown = JSON.parse(text);
    return isPlainRecord(value) && value[marker] === 1 && isIdentifier(value.id) ? value : null;
  } catch {
    return null;
  }
}

export function readShareRequest(text: unknown): ShareRequest | null {
  const value = parseObject(text, "zuviFriendShareRequest");
  if (!value) return null;
  const permissions = value.permissions;
  if (!Array.isArray(permissions) || permissions.length === 0 || permissions.length > MAX_PERMISSIONS) return null;
  if (!permissions.every((p) => (PERMISSIONS as readonly unknown[]).includes(p))) return null;
  return {
    zuviFriendShareRequest: 1,
    id: value.id as string,
    permissions: permissions as SharePermission[],
    scope: isPlainRecord(value.scope) ? value.scope : { mode: "any" },
    workspaceCreate: value.workspaceCreate === true,
    reason: typeof value.reason === "string" ? cut(value.reason, READ_REASON) : "",
  };
}

export function readShareResult(text: unknown): ShareResult | null {
  const value = parseObject(text, "zuviFriendShareResult");
  if (!value || (value.state !== "approved" && value.state !== "denied")) return null;
  const result: ShareResult = { zuviFriendShareResult: 1, id: value.id as string, state: value.state };
  if (Array.isArray(value.devices)) {
    const devices = value.devices.filter((name): name is string => typeof name === "string" && name !== "").slice(0, MAX_RESULT_DEVICES);
    if (devices.length) result.devices = devices;
  }
  return result;
}

const MAX_NAME = 64;
const HIDDEN_CHARACTER = /[\p{Cc}\p{Cf}]/u;
const HEX_ID = /^[0-9a-fA-F]{32,64}$/;
const IPV4_LIKE = /[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}/;
const IPV6_LIKE = /^\[?[0-9a-fA-F:]+(?:%[^\]]+)?\]?$/;

/**
 * A device name fit to show, or null: empty, too long, hidden characters, the device id itself,
 * an id-like hex run, or anything holding an IP address says nothing a person chose.
 */
export function normalizeDeviceName(name: unknown, deviceId: string): string | null {
  if (typeof name !== "string") return null;
  const trimmed = name.trim();
  if (trimmed === "" || Array.from(trimmed).length > MAX_NAME || HIDDEN_CHARACTER.test(trimmed)) return null;
  if (trimmed === deviceId || HEX_ID.test(trimmed) || IPV4_LIKE.test(trimmed)) return null;
  if (IPV6_LIKE.test(trimmed) && (trimmed.match(/:/g) ?? []).length >= 2) return null;
  return trimmed;
}

export type ShareDuration = "permanent" | "half-year" | "month";
export const SHARE_DURATIONS: readonly ShareDuration[] = ["permanent", "half-year", "month"];
export const DURATION_TEXT = { permanent: "sharePermanent", "half-year": "shareHalfYear", month: "shareMonth" } as const;
/** The last second of the year 9999: a share that never ends. */
export const PERMANENT_UNTIL = 253_402_300_799_000;

/** A share's end as shown: "permanent", or its date in the interface language. */
export function shareExpiry(validUntil: unknown, language: string): { permanent: true } | { permanent: false; date: string } | null {
  const at = typeof validUntil === "number" ? validUntil : typeof validUntil === "string" ? Date.parse(validUntil) : NaN;
  if (!Number.isFinite(at)) return null;
  if (at === PERMANENT_UNTIL) return { permanent: true };
  return { permanent: false, date: new Date(at).toLocaleDateString(language) };
}

const MAX_RESEND_SECONDS = 300;
const DEFAULT_RESEND_SECONDS = 60;

/** The resend countdown an SMS answer asks for: at most 300 s, 60 s when absent or not positive. */
export function resendSeconds(answer: unknown): number {
  const asked = isPlainRecord(answer) ? answer.resendAfterSeconds : undefined;
  if (typeof asked !== "number" || !Number.isFinite(asked) || asked <= 0) return DEFAULT_RESEND_SECONDS;
  return Math.min(MAX_RESEND_SECONDS, Math.ceil(asked));
}
