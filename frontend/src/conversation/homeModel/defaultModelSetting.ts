// The engine setting "vuzadi.defaultModel" (and its thinking level) resolved against the catalog.
import { isNonBlank, type CatalogModel, type ModelRef } from "./catalog";

export type DefaultModelResolution =
  | { status: "ready"; model: ModelRef | null; thinkingLevel: string | null }
  | { status: "needs-catalog" }
  | { status: "error"; code: "defaults.invalid" | "defaults.unresolved" };

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);
const INVALID = { status: "error", code: "defaults.invalid" } as const;
// eslint-disable-next-line no-control-regex
const CONTROL_OR_BLANK = /[\u0000-\u001f\u007f\s]/;

export function resolveDefaultModelSetting(settings: unknown, catalog?: readonly CatalogModel[] | null): DefaultModelResolution {
  if (!isObject(settings)) return INVALID;
  const vuzadi = settings.vuzadi;
  if (vuzadi !== undefined && !isObject(vuzadi)) return INVALID;
  const rawModel = vuzadi?.defaultModel;
  const rawLevel = vuzadi?.defaultThinkingLevel;
  const thinkingLevel = isNonBlank(rawLevel) ? rawLevel.trim() : null;
  if (!isNonBlank(rawModel)) {
    if (rawModel !== undefined && rawModel !== null && typeof rawModel !== "string") return INVALID;
    return { status: "ready", model: null, thinkingLevel };
  }
  const value = rawModel.trim();
  if (CONTROL_OR_BLANK.test(value) || value.startsWith("/") || value.endsWith("/")) return INVALID;
  if (!catalog) return { status: "needs-catalog" };
  const slash = value.indexOf("/");
  if (slash > 0) {
    const providerId = value.slice(0, slash);
    const modelId = value.slice(slash + 1);
    if (catalog.some((model) => model.providerId === providerId && model.modelId === modelId)) {
      return { status: "ready", model: { providerId, modelId }, thinkingLevel };
    }
  }
  const byId = catalog.filter((model) => model.modelId === value);
  const chosen = byId.find((model) => model.providerId === "vuzadi") ?? (byId.length === 1 ? byId[0] : undefined);
  if (!chosen) return { status: "error", code: "defaults.unresolved" };
  return { status: "ready", model: { providerId: chosen.providerId, modelId: chosen.modelId }, thinkingLevel };
}
