// The two public price lists of the cloud: model pricing and the billing price list. They are
// read without credentials, each with its own 15 s limit, checked entry by entry and cached for
// every window under the "rates" lease.
import { accountApiBaseUrl, whenDesktopRuntimeKnown } from "../../../foundation/bridge";
import { leaseFetchDecision, LEASE_TIMES, usageCache, usageLeases, type UsageCache, type UsageLeases } from "./usageCache";

export const PRICE_LIST_TIMEOUT_MS = 15_000;
export const MODEL_PRICING_PATH = "/api/v1/public/model-pricing";
export const BILLING_PRICE_LIST_PATH = "/api/v1/billing/public/price-list";

export interface PricedModel {
  id: string;
  /** "model" for the model list; an audio entry's own kind (e.g. "tts"), else "audio". */
  kind: string;
  unit: string;
  inputUsdPerMTok?: number;
  outputUsdPerMTok?: number;
  priceUsdPerUnit?: number;
  provider?: string;
  group?: string;
  group_label?: string;
  label?: string;
  description?: string;
  billing?: string;
}

export interface ModelPricing {
  models: PricedModel[];
  audioModels: PricedModel[];
  asOf?: string;
}

export interface ServicePrice {
  service_id: string;
  meter_key: string;
  unit_price_ucr: number;
  unit_label: string;
  effective_at: string;
}

export interface BillingPriceList {
  services: ServicePrice[];
  rates: { points_per_usd?: number; ucr_per_credit?: number; cny_per_credit?: number };
  asOf?: string;
}

type Json = Record<string, unknown>;
const isObject = (value: unknown): value is Json => Boolean(value) && typeof value === "object" && !Array.isArray(value);
const text = (value: unknown): string | undefined => (typeof value === "string" && value.trim() ? value.trim() : undefined);
const amount = (value: unknown): number | undefined => (typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : undefined);

function pricedModel(entry: unknown, list: "model" | "audio"): PricedModel | null {
  if (!isObject(entry)) return null;
  const id = text(entry.id);
  if (!id) return null;
  const params = isObject(entry.params) ? entry.params : {};
  const kind = list === "audio" ? (text(entry.kind) ?? "audio") : "model";
  const model: PricedModel = { id, kind, unit: text(entry.unit) ?? (list === "model" ? "token" : "") };
  const fields = {
    inputUsdPerMTok: amount(entry.inputUsdPerMTok),
    outputUsdPerMTok: amount(entry.outputUsdPerMTok),
    priceUsdPerUnit: amount(entry.priceUsdPerUnit),
    provider: text(entry.provider),
    group: text(entry.group),
    group_label: text(entry.group_label),
    label: text(entry.label) ?? (list === "audio" ? text(params.label) : undefined),
    description: text(entry.description),
    billing: text(entry.billing),
  };
  for (const [key, value] of Object.entries(fields)) if (value !== undefined) (model as unknown as Json)[key] = value;
  return model;
}

/** A model-pricing answer, or an error when it has no model lists. */
export function readModelPricing(answer: unknown): ModelPricing {
  if (!isObject(answer) || !Array.isArray(answer.models)) throw new Error("model pricing answer without models");
  const list = (entries: unknown, kind: "model" | "audio") =>
    (Array.isArray(entries) ? entries : []).map((entry) => pricedModel(entry, kind)).filter((model): model is PricedModel => model !== null);
  return { models: list(answer.models, "model"), audioModels: list(answer.audioModels, "audio"), ...(text(answer.asOf) ? { asOf: text(answer.asOf) } : {}) };
}

/** A billing price list, or an error when it has no service list or no rates. */
export function readBillingPriceList(answer: unknown): BillingPriceList {
  if (!isObject(answer) || !Array.isArray(answer.services) || !isObject(answer.rates)) throw new Error("price list answer without services or rates");
  const services = answer.services.flatMap((entry): ServicePrice[] => {
    if (!isObject(entry)) return [];
    const id = text(entry.service_id);
    const price = typeof entry.unit_price_ucr === "number" ? entry.unit_price_ucr : Number(entry.unit_price_ucr);
    if (!id || !Number.isFinite(price)) return [];
    return [{ service_id: id, meter_key: text(entry.meter_key) ?? "", unit_price_ucr: price, unit_label: text(entry.unit_label) ?? "", effective_at: text(entry.effective_at) ?? "" }];
  });
  const rates: BillingPriceList["rates"] = {};
  for (const key of ["points_per_usd", "ucr_per_credit", "cny_per_credit"] as const) {
    const value = answer.rates[key];
    if (typeof value === "number" && Number.isFinite(value) && value > 0) rates[key] = value;
  }
  return { services, rates, ...(text(answer.asOf) ? { asOf: text(answer.asOf) } : {}) };
}

async function fetchPublic(path: string, timeoutMs: number): Promise<unknown> {
  await whenDesktopRuntimeKnown();
  const response = await fetch(accountApiBaseUrl() + path, { credentials: "omit", signal: AbortSignal.timeout(timeoutMs) }).catch((error: unknown) => {
    const name = (error as { name?: string })?.name;
    throw new Error(name === "TimeoutError" || name === "AbortError" ? `timeout after ${timeoutMs / 1000} s` : error instanceof Error ? error.message : String(error));
  });
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  return response.json();
}

export type SourceState<T> = { kind: "loading" } | { kind: "failed"; reason: string; value?: T } | { kind: "ready"; value: T };

export interface PriceListsResult {
  modelPricing: SourceState<ModelPricing>;
  priceList: SourceState<BillingPriceList>;
}

const MODEL_PRICING_KEY = "rates.model-pricing";
const PRICE_LIST_KEY = "rates.price-list";

export interface PriceListDeps {
  cache?: UsageCache;
  leases?: UsageLeases;
  timeoutMs?: number;
}

/** The cached lists, for showing at once. */
export function cachedPriceLists(cache: UsageCache = usageCache): { modelPricing: ModelPricing | null; priceList: BillingPriceList | null } {
  return { modelPricing: cache.read<ModelPricing>(MODEL_PRICING_KEY), priceList: cache.read<BillingPriceList>(PRICE_LIST_KEY) };
}

/**
 * Both lists: from the cache, fetched when forced, when one is missing or when this window took
 * the "rates" lease. Each list fails on its own; a failure keeps the cached copy and frees the lease.
 */
export async function loadPriceLists(forced: boolean, deps: PriceListDeps = {}): Promise<PriceListsResult> {
  const cache = deps.cache ?? usageCache;
  const leases = deps.leases ?? usageLeases;
  const timeoutMs = deps.timeoutMs ?? PRICE_LIST_TIMEOUT_MS;
  const cached = cachedPriceLists(cache);
  const decision = leaseFetchDecision(leases, "rates", LEASE_TIMES.rates, forced, Boolean(cached.modelPricing && cached.priceList));
  if (!decision.fetch) return { modelPricing: { kind: "ready", value: cached.modelPricing! }, priceList: { kind: "ready", value: cached.priceList! } };
  const one = async <T>(path: string, read: (answer: unknown) => T, key: string, held: T | null): Promise<SourceState<T>> => {
    try {
      const value = read(await fetchPublic(path, timeoutMs));
      cache.write(key, value);
      return { kind: "ready", value };
    } catch (error) {
      return { kind: "failed", reason: error instanceof Error ? error.message : String(error), ...(held ? { value: held } : {}) };
    }
  };
  const [modelPricing, priceList] = await Promise.all([
    one(MODEL_PRICING_PATH, readModelPricing, MODEL_PRICING_KEY, cached.modelPricing),
    one(BILLING_PRICE_LIST_PATH, readBillingPriceList, PRICE_LIST_KEY, cached.priceList),
  ]);
  if (decision.tookLease && (modelPricing.kind === "failed" || priceList.kind === "failed")) leases.release("rates");
  return { modelPricing, priceList };
}
