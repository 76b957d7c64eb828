// The figures of the usage section, computed from the engine's stats, the billing rows and the
// price lists: ranges, non-token usage by model, the model ranking, totals, the trend series and
// its axis, and the texts for dollars, scenes and times.
import { microCreditsToCredits } from "../../../foundation/cloud/wallet";
import { rowTime, type StatementRow } from "./billingPool";

export type UsageRange = "day" | "week" | "month";
export type UsageDimension = "all" | "zuvi" | "third";
export const USAGE_RANGES: readonly UsageRange[] = ["day", "week", "month"];
export const USAGE_DIMENSIONS: readonly UsageDimension[] = ["all", "zuvi", "third"];

export interface ModelUsage {
  modelId: string;
  provider: string;
  input: number;
  output: number;
  cacheRead?: number;
  cacheWrite?: number;
  tokens: number;
  messages: number;
  costUsd?: number;
  zadCostUsd?: number;
  zadPricing?: string;
}

export interface DayModelUsage {
  date: string;
  provider: string;
  tokens: number;
}

export interface UsageStats {
  byModel: ModelUsage[];
  byDayModel: DayModelUsage[];
  totals: Record<string, unknown>;
  cnyPerUsd?: number;
  generatedAt?: string | number;
  lastSyncAt?: string | number | null;
}

/** The cloud's own AI provider is "vuzadi"; every other provider is an outside one. */
export const providerKind = (provider: string): "zuvi" | "third" => (provider === "vuzadi" ? "zuvi" : "third");

const RANGE_DAYS: Record<UsageRange, number> = { day: 1, week: 7, month: 30 };

/** Local midnight starting the range: today, six days ago or twenty-nine days ago. */
export function rangeStart(range: UsageRange, now: number): number {
  const start = new Date(now);
  start.setHours(0, 0, 0, 0);
  start.setDate(start.getDate() - (RANGE_DAYS[range] - 1));
  return start.getTime();
}

const num = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);
const rowCredits = (row: StatementRow) => microCreditsToCredits(row.amount_ucr);
const inDimension = (provider: string, dimension: UsageDimension) => dimension === "all" || providerKind(provider) === dimension;

const MODEL_NAME = /^[A-Za-z0-9][A-Za-z0-9._:/-]{0,127}$/;
const CALL_REASON = /^AI 调用 (.+?)（/;
const IMAGE_REASON = /^AI 生成 \d+ 张（(.+?)）/;

/** The model a statement row charged for: its `model`, else the one its reason names; null: legacy. */
export function modelOfRow(row: StatementRow): string | null {
  const given = typeof row.model === "string" ? row.model.trim() : "";
  if (given) return given;
  const reason = typeof row.reason === "string" ? row.reason.trim() : "";
  const named = CALL_REASON.exec(reason)?.[1] ?? IMAGE_REASON.exec(reason)?.[1];
  return named && MODEL_NAME.test(named) ? named : null;
}

/** Charged AI rows of the range other than token metering ("ai_tokens" too when asked). */
export function nonTokenRows(rows: readonly StatementRow[], since: number, withTokens: boolean): StatementRow[] {
  return rows.filter((row) => {
    const key = row.meter_key;
    if (!(row.amount_ucr > 0) || rowTime(row) < since || !key.startsWith("ai_") || key === "ai_usage") return false;
    return withTokens || key !== "ai_tokens";
  });
}

export interface NonTokenGroup {
  /** null for rows whose model cannot be told (legacy rows). */
  model: string | null;
  calls: number;
  quantity: number;
  unit: string;
  credits: number;
}

export function groupNonTokenUsage(rows: readonly StatementRow[]): NonTokenGroup[] {
  const groups = new Map<string | null, NonTokenGroup>();
  for (const row of rows) {
    const model = modelOfRow(row);
    const group = groups.get(model) ?? { model, calls: 0, quantity: 0, unit: "", credits: 0 };
    group.calls += 1;
    group.quantity += num(row.metered_quantity);
    group.unit ||= typeof row.metered_unit === "string" ? row.metered_unit : "";
    group.credits += rowCredits(row);
    groups.set(model, group);
  }
  return [...groups.values()].sort((a, b) => b.credits - a.credits);
}

export interface ModelPrice {
  id: string;
  inputUsdPerMTok?: number;
  outputUsdPerMTok?: number;
}

export interface RankEntry {
  id: string;
  provider: string;
  tokens: number;
  messages: number;
  costUsd: number;
  zadCostUsd: number;
  /** Credits the cloud charged (zuvi models with billing rows). */
  credits: number | null;
  /** Credits estimated from the price list when none were charged. */
  estimate: number | null;
  /** What the bar measures within the group. */
  value: number;
}

export interface RankGroups {
  zuvi: RankEntry[];
  priced: RankEntry[];
  unpriced: RankEntry[];
}

/** Estimated credits of a zuvi model: its tokens at the listed per-million prices. */
export function estimateCredits(usage: Pick<ModelUsage, "input" | "output">, price: ModelPrice | undefined, pointsPerUsd: number | undefined): number | null {
  if (!price || !pointsPerUsd || (price.inputUsdPerMTok === undefined && price.outputUsdPerMTok === undefined)) return null;
  const usd = (num(usage.input) * num(price.inputUsdPerMTok) + num(usage.output) * num(price.outputUsdPerMTok)) / 1_000_000;
  return usd * pointsPerUsd;
}

export function rankModels(options: {
  stats: UsageStats | null;
  dimension: UsageDimension;
  rows: readonly StatementRow[];
  since: number;
  prices: readonly ModelPrice[];
  pointsPerUsd?: number;
}): RankGroups {
  const groups: RankGroups = { zuvi: [], priced: [], unpriced: [] };
  const charged = options.dimension === "third" ? [] : groupNonTokenUsage(nonTokenRows(options.rows, options.since, options.dimension === "all"));
  const chargedByModel = new Map(charged.map((group) => [group.model ?? "", group]));
  const zuviSeen = new Set<string>();
  for (const usage of options.stats?.byModel ?? []) {
    if (!inDimension(usage.provider, options.dimension)) continue;
    const base = { id: usage.modelId, provider: usage.provider, tokens: num(usage.tokens), messages: num(usage.messages), costUsd: num(usage.costUsd), zadCostUsd: num(usage.zadCostUsd) };
    if (providerKind(usage.provider) === "zuvi") {
      zuviSeen.add(usage.modelId);
      const credits = chargedByModel.get(usage.modelId)?.credits ?? null;
      const estimate = credits === null ? estimateCredits(usage, options.prices.find((price) => price.id === usage.modelId), options.pointsPerUsd) : null;
      groups.zuvi.push({ ...base, credits, estimate, value: credits ?? estimate ?? 0 });
    } else if (usage.zadPricing === "priced") groups.priced.push({ ...base, credits: null, estimate: null, value: base.zadCostUsd });
    else groups.unpriced.push({ ...base, credits: null, estimate: null, value: base.tokens });
  }
  for (const group of charged) {
    const id = group.model ?? "";
    if (zuviSeen.has(id)) continue;
    groups.zuvi.push({ id, provider: "vuzadi", tokens: 0, messages: 0, costUsd: 0, zadCostUsd: 0, credits: group.credits, estimate: null, value: group.credits });
  }
  for (const list of Object.values(groups) as RankEntry[][]) list.sort((a, b) => b.value - a.value);
  return groups;
}

export interface UsageTotals {
  tokens: number;
  messages: number;
  /** Credits charged for AI use in the range (zuvi). */
  credits: number;
  /** Metered cost of outside providers in dollars. */
  thirdCostUsd: number;
}

export function usageTotals(stats: UsageStats | null, dimension: UsageDimension, rows: readonly StatementRow[], since: number): UsageTotals {
  const models = (stats?.byModel ?? []).filter((usage) => inDimension(usage.provider, dimension));
  const charged = dimension === "third" ? [] : rows.filter((row) => row.amount_ucr > 0 && rowTime(row) >= since && row.meter_key.startsWith("ai_"));
  return {
    tokens: models.reduce((sum, usage) => sum + num(usage.tokens), 0),
    messages: models.reduce((sum, usage) => sum + num(usage.messages), 0),
    credits: charged.reduce((sum, row) => sum + rowCredits(row), 0),
    thirdCostUsd: models.filter((usage) => providerKind(usage.provider) === "third").reduce((sum, usage) => sum + num(usage.costUsd), 0),
  };
}

const pad = (value: number) => String(value).padStart(2, "0");
const dayKey = (date: Date) => `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;

/** Tokens per day of the range for the dimension, every day present, labelled "MM-DD". */
export function trendSeries(stats: UsageStats | null, dimension: UsageDimension, range: UsageRange, now: number): Array<{ date: string; label: string; tokens: number }> {
  const sums = new Map<string, number>();
  for (const day of stats?.byDayModel ?? []) {
    if (inDimension(day.provider, dimension)) sums.set(day.date, (sums.get(day.date) ?? 0) + num(day.tokens));
  }
  const first = new Date(rangeStart(range, now));
  return Array.from({ length: RANGE_DAYS[range] }, (_, index) => {
    const date = new Date(first.getFullYear(), first.getMonth(), first.getDate() + index);
    const key = dayKey(date);
    return { date: key, label: key.slice(5), tokens: sums.get(key) ?? 0 };
  });
}

/** The axis maximum: the first of 1, 2, 2.5, 5 and 10 times a power of ten not below `max`. */
export function niceAxisMax(max: number): number {
  if (!(max > 0)) return 1;
  const power = 10 ** Math.floor(Math.log10(max));
  for (const step of [1, 2, 2.5, 5, 10]) if (step * power >= max) return step * power;
  return 10 * power;
}

/** Dollars: two decimals; below one cent up to four (six when four show nothing), trailing zeros dropped. */
export function formatUsd(amount: number): string {
  if (!Number.isFinite(amount)) return "—";
  const magnitude = Math.abs(amount);
  if (magnitude === 0 || magnitude >= 0.01) return `$${amount.toFixed(2)}`;
  const trim = (text: string) => text.replace(/0+$/, "").replace(/\.$/, "");
  const four = amount.toFixed(4);
  return `$${Number(four) !== 0 ? trim(four) : trim(amount.toFixed(6))}`;
}

const SCENES: Record<string, string> = {
  ai_usage: "ai",
  ai_tokens: "ai",
  app_create: "appCreate",
  monthly_rent: "monthlyRent",
  recharge: "recharge",
  signup_grant: "grant",
  app_tip: "tip",
  admin_adjust: "adjust",
};

/** The scene a meter key stands for, or null when the key is shown as it is. */
export function sceneOf(meterKey: string): string | null {
  if (Object.hasOwn(SCENES, meterKey)) return SCENES[meterKey]!;
  return meterKey.startsWith("proof_") ? "proof" : null;
}

/** "YYYY-MM-DD HH:MM" in local time. */
export function formatDateTime(time: number): string {
  const date = new Date(time);
  return `${dayKey(date)} ${pad(date.getHours())}:${pad(date.getMinutes())}`;
}
