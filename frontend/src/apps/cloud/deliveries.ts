// What the daemon mints for a cloud app ("ui-open"), and its normal form: the messages to post,
// when they expire, the request types the app may ask with and the errors to tell the app.
import { appsFetch, checkedId, isObject, readObject, textOr } from "../api/request";

export const REQUEST_CONFIG = "zuvi:cloud:requestConfig";
export const CONFIG_CHANNEL = "zuvi:cloud:config";
export const UI_OPEN_TIMEOUT_MS = 8_000;

export class UiOpenError extends Error {
  constructor(
    message: string,
    readonly status: number | null,
  ) {
    super(message);
    this.name = "UiOpenError";
  }
}

export async function fetchUiOpenDeliveries(appId: string): Promise<unknown[]> {
  const path = checkedId(appId);
  if (!path) throw new UiOpenError("ui-open failed: invalid_app_id", null);
  const response = await appsFetch(`/ext/${path}/ui-open`, { json: {}, timeoutMs: UI_OPEN_TIMEOUT_MS });
  const answer = await readObject(response);
  if (!response.ok || answer.ok !== true) {
    throw new UiOpenError(`ui-open failed: ${textOr(answer.message, textOr(answer.error, `http_${response.status}`))}`, response.status);
  }
  return Array.isArray(answer.deliveries) ? answer.deliveries : [];
}

export interface CloudSend {
  channel: string;
  payload: Record<string, unknown>;
}

export interface CloudNotice {
  code: string;
  message: string;
}

export interface NormalisedDeliveries {
  sends: CloudSend[];
  expiresAtMs: number | null;
  requestMessages: string[];
  errorNotices: CloudNotice[];
}

const ERROR_CODES: Record<string, string> = {
  not_logged_in: "not-logged-in",
  no_owner: "not-logged-in",
  not_provisioned: "not-provisioned",
  mint_error: "host-error",
};

export function normaliseDeliveries(deliveries: unknown[], context: { logPrefix: string; pluginId: string }): NormalisedDeliveries {
  const result: NormalisedDeliveries = { sends: [], expiresAtMs: null, requestMessages: [REQUEST_CONFIG], errorNotices: [] };
  for (const delivery of deliveries) {
    if (!isObject(delivery)) continue;
    const channels = Array.isArray(delivery.channels) ? delivery.channels.filter((c): c is string => typeof c === "string" && c !== "") : [];
    const requestMessage = isObject(delivery.refresh) ? delivery.refresh.requestMessage : undefined;
    if (typeof requestMessage === "string" && requestMessage && !result.requestMessages.includes(requestMessage)) result.requestMessages.push(requestMessage);
    if (delivery.error) {
      console.warn(`${context.logPrefix} ui-open delivery skipped: ${String(delivery.error)}`, { pluginId: context.pluginId, serviceId: delivery.serviceId });
      const code = typeof delivery.errorCode === "string" ? ERROR_CODES[delivery.errorCode] : undefined;
      if (code && channels.includes(CONFIG_CHANNEL)) result.errorNotices.push({ code, message: textOr(delivery.error, code) });
      continue;
    }
    if (!isObject(delivery.message)) continue;
    for (const channel of channels) result.sends.push({ channel, payload: { ...delivery.message, type: channel } });
    const expiresAt = typeof delivery.message.expiresAt === "string" ? Date.parse(delivery.message.expiresAt) : Number.NaN;
    if (Number.isFinite(expiresAt) && (result.expiresAtMs === null || expiresAt < result.expiresAtMs)) result.expiresAtMs = expiresAt;
  }
  return result;
}

export const REFRESH_MARGIN_MS = 60_000;

export function isUsable(cache: NormalisedDeliveries | null, now: number): cache is NormalisedDeliveries {
  return !!cache && cache.sends.length > 0 && (cache.expiresAtMs === null || now < cache.expiresAtMs - REFRESH_MARGIN_MS);
}
