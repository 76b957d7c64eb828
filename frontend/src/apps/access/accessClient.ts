// The daemon's access record of a published app: who may download and use a private app, read
// and changed by the app's author.
import { appsFetch, checkedId, INVALID_APP_ID, isObject, readObject, type Json } from "../api/request";

export type AppVisibility = "public" | "private";

export interface AppGrant {
  user_id: string | number;
  display_name?: string | null;
  phone_hint?: string | null;
}

export interface AppAccessRecord {
  visibility: AppVisibility;
  grants: AppGrant[];
}

/** Exactly one change per request. */
export type AppAccessChange = { visibility: AppVisibility } | { grantPhone: string } | { revokeUserId: string | number };

const ERROR_TEXTS: Record<string, string> = {
  APP_OWNER_REQUIRED: "只有应用作者可以管理访问权限",
  NEED_LOGIN: "请先登录后再管理访问权限",
  APP_NOT_PUBLISHED: "应用发布后才能管理访问权限",
  PHONE_NOT_REGISTERED: "该手机号尚未注册 Zuvi",
};
const FALLBACK_ERROR = "访问权限请求失败，请重试";

/** What the user reads for a refused access request: its message, else its code's text. */
export function accessErrorText(answer: { message?: unknown; error?: unknown } | null | undefined): string {
  const message = typeof answer?.message === "string" ? answer.message.trim() : "";
  const code = typeof answer?.error === "string" ? answer.error.trim() : "";
  const text = message || ERROR_TEXTS[code] || code || FALLBACK_ERROR;
  return text.replace(/^Error:\s*/, "").trim() || FALLBACK_ERROR;
}

export class AccessRequestError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "AccessRequestError";
  }
}

const isGrant = (value: unknown): value is AppGrant =>
  isObject(value) && (typeof value.user_id === "string" || typeof value.user_id === "number");

/** The record of an answer, or null when it lacks a valid visibility or a grant list. */
export function readAccessRecord(data: unknown): AppAccessRecord | null {
  if (!isObject(data) || (data.visibility !== "public" && data.visibility !== "private") || !Array.isArray(data.grants)) return null;
  return { visibility: data.visibility, grants: data.grants.filter(isGrant) };
}

export const ACCESS_INCOMPLETE = "权限信息不完整，请重试";

async function accessRequest(appId: string, init: { json?: Json; signal?: AbortSignal; timeoutMs: number }): Promise<{ status: number; answer: Json }> {
  const path = checkedId(appId);
  if (!path) throw new AccessRequestError(INVALID_APP_ID);
  const response = await appsFetch(`/ext/market/access/${path}`, { method: init.json ? "PUT" : "GET", ...init });
  const answer = await readObject(response);
  if (!response.ok || answer.ok === false) throw new AccessRequestError(accessErrorText(answer));
  return { status: response.status, answer };
}

export const ACCESS_TIMEOUT_MS = 30_000;

/** The panel's read; fails with the text the user reads. */
export async function fetchAppAccess(appId: string, signal?: AbortSignal): Promise<AppAccessRecord> {
  const { answer } = await accessRequest(appId, { signal, timeoutMs: ACCESS_TIMEOUT_MS });
  const record = readAccessRecord(answer.data);
  if (!record) throw new AccessRequestError(ACCESS_INCOMPLETE);
  return record;
}

export async function changeAppAccess(appId: string, change: AppAccessChange, signal?: AbortSignal): Promise<void> {
  await accessRequest(appId, { json: change as Json, signal, timeoutMs: ACCESS_TIMEOUT_MS });
}
