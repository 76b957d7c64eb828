// The marketplace as the daemon fronts it. Reads swallow failures into empty results; search
// answers are validated and fail with `MarketSearchError`; writes answer {ok, ...} outcomes.
import { appsFetch, checkedId, errorMessage, INVALID_APP_ID, isObject, itemsOf, readAnswer, readObject, textOr, type Json } from "./request";

export interface MarketItem {
  id: string;
  name: string;
  version?: string;
  description?: string;
  author?: string;
  tags?: string[];
  downloads?: number;
  rating?: number;
  stage?: "release" | "beta" | "dev";
  source?: string;
  visibility?: "public" | "private";
  installed?: boolean;
  localVersion?: string;
  localPath?: string;
  iconUrl?: string;
  owned?: boolean;
  changelog?: string;
  developer_name?: string;
  [field: string]: unknown;
}

export class MarketSearchError extends Error {
  constructor(
    readonly kind: "http" | "payload",
    readonly status: number | null = null,
  ) {
    super(kind === "http" ? `应用搜索请求失败（HTTP ${status}）` : "应用搜索返回内容无效");
    this.name = "MarketSearchError";
  }
}

/** The item list of a search answer; anything else fails with kind "payload". */
export function validateMarketList(answer: unknown): MarketItem[] {
  if (!Array.isArray(answer) && isObject(answer) && (answer.ok === false || answer.error)) throw new MarketSearchError("payload");
  const list = Array.isArray(answer)
    ? answer
    : isObject(answer)
      ? [answer.results, answer.plugins, answer.data].find((value) => Array.isArray(value))
      : undefined;
  if (!Array.isArray(list)) throw new MarketSearchError("payload");
  for (const item of list) {
    if (!isObject(item) || typeof item.id !== "string" || typeof item.name !== "string") throw new MarketSearchError("payload");
  }
  return list as MarketItem[];
}

export interface SearchOptions {
  stage?: string;
  sort?: string;
  signal?: AbortSignal;
}

async function searchAt(path: string, signal?: AbortSignal): Promise<MarketItem[]> {
  const raiseAbort = () => {
    if (signal?.aborted) throw signal.reason;
  };
  raiseAbort();
  let response: Response;
  try {
    response = await appsFetch(path, { signal });
  } catch (error) {
    raiseAbort();
    throw error;
  }
  raiseAbort();
  if (!response.ok) throw new MarketSearchError("http", response.status);
  return validateMarketList(await readAnswer(response));
}

const query = (q: string, stage?: string, sort?: string) =>
  `?q=${encodeURIComponent(q)}${stage ? `&stage=${encodeURIComponent(stage)}` : ""}${sort ? `&sort=${encodeURIComponent(sort)}` : ""}`;

export function searchMarket(q: string, options: SearchOptions = {}): Promise<MarketItem[]> {
  return searchAt(`/ext/market/search${query(q, options.stage, options.sort)}`, options.signal);
}

/** The semantic search, or the keyword search when that fails or finds nothing. */
export async function searchApplications(q: string, options: SearchOptions = {}): Promise<MarketItem[]> {
  try {
    const found = await searchAt(`/ext/market/semantic${query(q, options.stage)}`, options.signal);
    if (found.length > 0) return found;
  } catch (error) {
    if (options.signal?.aborted) throw error;
  }
  return searchMarket(q, options);
}

const DETAIL_FAILED = "无法读取该应用详情";

export async function fetchMarketApp(id: string): Promise<MarketItem> {
  const path = checkedId(id);
  if (!path) throw new Error(DETAIL_FAILED);
  const response = await appsFetch(`/ext/market/detail/${path}`);
  const answer = await readObject(response);
  if (!response.ok || answer.ok !== true || !isObject(answer.data) || answer.data.id !== id) throw new Error(textOr(answer.error, DETAIL_FAILED));
  return answer.data as MarketItem;
}

export interface Whoami {
  marketplaceUserId: string | null;
  actorIds: string[];
  loggedIn: boolean;
}

export async function fetchWhoami(): Promise<Whoami | null> {
  try {
    const response = await appsFetch("/ext/market/whoami");
    if (!response.ok) return null;
    const body = await readObject(response);
    const data = isObject(body.data) ? body.data : body;
    const id = data.marketplaceUserId;
    return {
      marketplaceUserId: typeof id === "string" && id ? id : typeof id === "number" ? String(id) : null,
      actorIds: Array.isArray(data.actorIds) ? data.actorIds.filter((actor): actor is string => typeof actor === "string") : [],
      loggedIn: data.loggedIn === true,
    };
  } catch {
    return null;
  }
}

/** A read whose failure is an empty result. */
async function readOr<T>(path: string, pick: (answer: Json) => T, fallback: T, signal?: AbortSignal): Promise<T> {
  try {
    const response = await appsFetch(path, { signal });
    if (!response.ok) return fallback;
    return pick(await readObject(response));
  } catch {
    return fallback;
  }
}

export const fetchLeaderboard = () => readOr("/ext/market/leaderboard", (answer) => itemsOf(answer) as MarketItem[], []);
export const fetchPublishedApps = () => readOr("/ext/market/published", (answer) => itemsOf(answer) as MarketItem[], []);

export interface AssistantApps {
  version: number;
  updated_at: string;
  items: unknown[];
}

export function fetchAssistantApps(): Promise<AssistantApps> {
  const none: AssistantApps = { version: 0, updated_at: "", items: [] };
  return readOr(
    "/ext/market/assistant-apps",
    (answer) => {
      const data = isObject(answer.data) ? answer.data : answer;
      if (!Array.isArray(data.items)) return none;
      return { version: typeof data.version === "number" ? data.version : 0, updated_at: typeof data.updated_at === "string" ? data.updated_at : "", items: data.items };
    },
    none,
  );
}

const dataOf = (answer: Json): Json => (isObject(answer.data) ? answer.data : answer);

export function fetchAppReviews(id: string, page = 1, limit = 20): Promise<{ total: number; items: unknown[] }> {
  const none = { total: 0, items: [] };
  const path = checkedId(id);
  if (!path) return Promise.resolve(none);
  return readOr(
    `/ext/market/${path}/ratings?page=${page}&limit=${limit}`,
    (answer) => {
      const data = dataOf(answer);
      return { total: typeof data.total === "number" ? data.total : 0, items: Array.isArray(data.items) ? data.items : [] };
    },
    none,
  );
}

export type WriteOutcome = { ok: true } | { ok: false; error?: string; message?: string };

const invalidId = () => ({ ok: false as const, error: INVALID_APP_ID, message: INVALID_APP_ID });

export async function submitAppReview(id: string, score: number, comment: string): Promise<WriteOutcome> {
  const path = checkedId(id);
  if (!path) return invalidId();
  try {
    const response = await appsFetch(`/ext/market/${path}/rate`, { json: { score, comment } });
    const answer = await readObject(response);
    if (response.ok && answer.ok !== false) return { ok: true };
    return { ok: false, error: textOr(answer.error, `HTTP ${response.status}`), message: textOr(answer.message, "") || undefined };
  } catch (error) {
    return { ok: false, error: errorMessage(error), message: errorMessage(error) };
  }
}

export type TipOutcome =
  | { ok: true; status: number; data: unknown }
  | { ok: false; status?: number; error?: string; message?: string; max?: number; remaining?: number };

export async function submitTip(id: string, amount: number, message: string | undefined, clientTipId: string): Promise<TipOutcome> {
  const path = checkedId(id);
  if (!path) return { ok: false, message: INVALID_APP_ID };
  try {
    const body: Json = { amount, client_tip_id: clientTipId };
    if (message !== undefined) body.message = message;
    const response = await appsFetch(`/ext/market/${path}/tip`, { json: body });
    const answer = await readObject(response);
    if (response.ok && answer.ok !== false) return { ok: true, status: response.status, data: answer.data };
    const data = isObject(answer.data) ? answer.data : {};
    const finite = (key: string) => [answer[key], data[key]].find((value): value is number => typeof value === "number" && Number.isFinite(value));
    return {
      ok: false,
      status: response.status,
      error: typeof answer.error === "string" ? answer.error : undefined,
      message: typeof answer.message === "string" ? answer.message : undefined,
      max: finite("max"),
      remaining: finite("remaining"),
    };
  } catch (error) {
    return { ok: false, message: errorMessage(error) };
  }
}

export function fetchTipSummary(id: string): Promise<{ count: number; total_points: number; tippers: number }> {
  const none = { count: 0, total_points: 0, tippers: 0 };
  const path = checkedId(id);
  if (!path) return Promise.resolve(none);
  const num = (value: unknown) => (typeof value === "number" ? value : 0);
  return readOr(
    `/ext/market/${path}/tip-summary`,
    (answer) => {
      const data = dataOf(answer);
      return { count: num(data.count), total_points: num(data.total_points), tippers: num(data.tippers) };
    },
    none,
  );
}

export type MyTips = { kind: "needLogin" } | { kind: "error" } | { kind: "ok"; items: unknown[]; nextCursor: string | null };
export type MyTipsSummary =
  | { kind: "needLogin" }
  | { kind: "error" }
  | { kind: "ok"; summary: { total_points: unknown; total_count: unknown; apps: unknown[] } };

/** A read of the user's own tips: needLogin on 401 or NEED_LOGIN, error when unreadable. */
async function readMine<T>(path: string, pick: (data: Json) => T | null): Promise<T | { kind: "needLogin" } | { kind: "error" }> {
  try {
    const response = await appsFetch(path);
    const answer = await readObject(response);
    if (response.status === 401 || answer.error === "NEED_LOGIN") return { kind: "needLogin" };
    if (!response.ok) return { kind: "error" };
    return pick(dataOf(answer)) ?? { kind: "error" };
  } catch {
    return { kind: "error" };
  }
}

export function fetchMyTips(cursor?: string, limit = 20): Promise<MyTips> {
  const path = `/ext/market/my-tips?limit=${limit}${cursor ? `&cursor=${encodeURIComponent(cursor)}` : ""}`;
  return readMine(path, (data) =>
    Array.isArray(data.items)
      ? { kind: "ok" as const, items: data.items, nextCursor: typeof data.nextCursor === "string" && data.nextCursor ? data.nextCursor : null }
      : null,
  );
}

export function fetchMyTipsSummary(): Promise<MyTipsSummary> {
  return readMine("/ext/market/my-tips/summary", (data) => ({
    kind: "ok" as const,
    summary: { total_points: data.total_points, total_count: data.total_count, apps: Array.isArray(data.apps) ? data.apps : [] },
  }));
}

export function fetchScreenshots(id: string, signal?: AbortSignal): Promise<unknown[]> {
  const path = checkedId(id);
  if (!path) return Promise.resolve([]);
  return readOr(`/ext/market/${path}/screenshots`, (answer) => (Array.isArray(answer.data) ? answer.data : []), [], signal);
}

export type UploadOutcome = { ok: true; url: unknown } | { ok: false; error?: string; message?: string };

async function upload(id: string, what: "screenshots" | "icon", file: Blob): Promise<UploadOutcome> {
  const path = checkedId(id);
  if (!path) return invalidId();
  try {
    const form = new FormData();
    form.append("file", file);
    const response = await appsFetch(`/ext/market/${path}/${what}`, { method: "POST", body: form });
    const answer = await readObject(response);
    if (response.ok && answer.ok !== false) return { ok: true, url: isObject(answer.data) ? answer.data.url : undefined };
    return { ok: false, error: textOr(answer.error, `HTTP ${response.status}`), message: typeof answer.message === "string" ? answer.message : undefined };
  } catch (error) {
    return { ok: false, error: errorMessage(error), message: errorMessage(error) };
  }
}

export const uploadScreenshot = (id: string, file: Blob) => upload(id, "screenshots", file);
export const uploadAppIcon = (id: string, file: Blob) => upload(id, "icon", file);

export async function deleteScreenshot(id: string, index: number): Promise<{ ok: boolean }> {
  const path = checkedId(id);
  if (!path || !Number.isInteger(index) || index < 0) return { ok: false };
  try {
    const response = await appsFetch(`/ext/market/${path}/screenshots/${index}`, { method: "DELETE" });
    return { ok: response.ok && (await readObject(response)).ok !== false };
  } catch {
    return { ok: false };
  }
}

export type InstallOutcome = Json & { ok: boolean; error?: string };

export async function installFromMarket(id: string, localPath?: string, stage?: string, source?: string): Promise<InstallOutcome> {
  const path = checkedId(id);
  if (!path) return { ok: false, error: INVALID_APP_ID };
  try {
    const response = stage
      ? await appsFetch(`/ext/market/download/${path}?stage=${encodeURIComponent(stage)}`, { timeoutMs: 120_000 })
      : await appsFetch("/ext/market/install", {
          json: { id, ...(localPath !== undefined ? { localPath } : {}), ...(source !== undefined ? { source } : {}) },
          timeoutMs: 120_000,
        });
    const answer = await readObject(response);
    if (!response.ok) return { ok: false, error: textOr(answer.error, `HTTP ${response.status}`) };
    if (answer.ok === true) return answer as InstallOutcome;
    return { ok: false, error: textOr(answer.error, "安装失败") };
  } catch (error) {
    return { ok: false, error: errorMessage(error) };
  }
}

export async function unpublishPlugin(id: string): Promise<{ ok: boolean; message?: string; error?: string }> {
  if (!checkedId(id)) return { ok: false, error: INVALID_APP_ID };
  const response = await appsFetch("/svc/app.zuvi.base/cli", {
    json: { command: "unpublish", args: [id], flags: { "reason-code": "owner_requested", "confirm-cloud-cleanup": true } },
    timeoutMs: 30_000,
  });
  if (!response.ok) return { ok: false, error: `HTTP ${response.status}` };
  const answer = await readObject(response);
  const output = isObject(answer.output) ? answer.output : null;
  const text = (value: unknown) => (typeof value === "string" ? value : undefined);
  if (output && isObject(output.data)) {
    const data = output.data;
    return { ok: data.ok === true, ...(text(data.message) ? { message: text(data.message) } : {}), ...(text(data.error) ? { error: text(data.error) } : {}) };
  }
  return { ok: answer.success === true, ...(text(answer.error) ? { error: text(answer.error) } : {}) };
}
