// The engine's model catalog as the composer sees it: providers, models, thinking levels, and the
// picker's grouping of models by provider.

export const THINKING_LEVELS = ["off", "minimal", "low", "medium", "high", "xhigh", "max"] as const;
export type ThinkingLevel = (typeof THINKING_LEVELS)[number];

export const LEVEL_UNAVAILABLE = "工作区首页默认推理档不可用，请重新选择";

export interface ModelRef {
  providerId: string;
  modelId: string;
}

export interface CatalogModel extends ModelRef {
  label?: string;
  capabilities?: { vision?: boolean; reasoningLevels?: readonly string[]; contextLimit?: number };
  capabilitySource?: string;
  thinkingUnverified?: boolean;
  maxContextWindow?: number;
}

export interface CatalogProvider {
  id: string;
  name?: string;
  connected?: boolean;
}

export const sameModel = (a: ModelRef | null | undefined, b: ModelRef | null | undefined): boolean =>
  Boolean(a && b && a.providerId === b.providerId && a.modelId === b.modelId);

export const isNonBlank = (value: unknown): value is string => typeof value === "string" && value.trim() !== "";

export function isModelRef(value: unknown): value is ModelRef {
  const record = value as ModelRef | null;
  return Boolean(record && typeof record === "object" && isNonBlank(record.providerId) && isNonBlank(record.modelId));
}

export function findModel(models: readonly CatalogModel[], ref: ModelRef | null | undefined): CatalogModel | undefined {
  return ref ? models.find((model) => sameModel(model, ref)) : undefined;
}

/** The known levels a model lists, in rising order ("off" excluded). */
export function modelLevels(model: CatalogModel | undefined): ThinkingLevel[] {
  const listed = new Set(model?.capabilities?.reasoningLevels ?? []);
  return THINKING_LEVELS.filter((level) => level !== "off" && listed.has(level));
}

/**
 * The thinking level to use with a model: a given level stays when it is "off" or listed by the
 * model; no level means the model's highest (or "off"). An unlisted level fails, or in the lenient
 * form counts as no level.
 */
export function pickThinkingLevel(level: string | null | undefined, levels: readonly string[], lenient = false): ThinkingLevel {
  const known = THINKING_LEVELS.filter((candidate) => candidate !== "off" && levels.includes(candidate));
  if (level !== null && level !== undefined) {
    if (level === "off") return "off";
    if ((known as string[]).includes(level)) return level as ThinkingLevel;
    if (!lenient) throw new Error(LEVEL_UNAVAILABLE);
  }
  return known[known.length - 1] ?? "off";
}

/** "off" and the levels the model lists; nothing without a model. */
export function thinkingOptionsFor(model: CatalogModel | undefined): ThinkingLevel[] {
  return model ? ["off", ...modelLevels(model)] : [];
}

export interface ModelGroup {
  providerId: string;
  name: string;
  models: CatalogModel[];
}

/** Models grouped in the order of the provider list (unknown providers after, by first
 * appearance), leaving out providers that are known and not connected, filtered by `query`. */
export function groupModelsByProvider(models: readonly CatalogModel[], providers: readonly CatalogProvider[], query = ""): ModelGroup[] {
  const needle = query.trim().toLowerCase();
  const known = new Map(providers.map((provider) => [provider.id, provider]));
  const groups = new Map<string, ModelGroup>();
  for (const provider of providers) {
    if (provider.connected !== false) groups.set(provider.id, { providerId: provider.id, name: provider.name || provider.id, models: [] });
  }
  for (const model of models) {
    const provider = known.get(model.providerId);
    if (provider && provider.connected === false) continue;
    const name = provider?.name || model.providerId;
    const haystack = `${name} ${model.providerId} ${model.label ?? ""} ${model.modelId}`.toLowerCase();
    if (needle && !haystack.includes(needle)) continue;
    let group = groups.get(model.providerId);
    if (!group) {
      group = { providerId: model.providerId, name, models: [] };
      groups.set(model.providerId, group);
    }
    group.models.push(model);
  }
  return [...groups.values()].filter((group) => group.models.length > 0);
}
