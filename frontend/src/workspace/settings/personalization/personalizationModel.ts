// What the personalization section reads and sends without the page: persona roles, the default
// thinking level, and the auxiliary configuration's fields and the one-field changes it sends.
import { THINKING_LEVELS, type ThinkingLevel } from "../../../conversation/homeModel/catalog";
import type { AuxModelOption } from "../../../foundation/engine/ids";

export const PERSONA_ROLES = ["dev_pro", "app_developer", "ai_explorer"] as const;
export const PERSONA_TEXT_FIELDS = ["industry", "hobbies", "focus"] as const;

/** The stored default thinking level; anything unknown (or unset) reads as "max". */
export const readThinkingLevel = (value: unknown): ThinkingLevel =>
  (THINKING_LEVELS as readonly unknown[]).includes(value) ? (value as ThinkingLevel) : "max";

export const DIGEST_SCOPES = ["last", "recent2", "all"] as const;
export type DigestScopeChoice = (typeof DIGEST_SCOPES)[number];
export const readDigestScope = (value: unknown): DigestScopeChoice =>
  (DIGEST_SCOPES as readonly unknown[]).includes(value) ? (value as DigestScopeChoice) : "last";

export const DEFAULT_INSIGHTS_PROMPT = "什么任务没做完，什么是必须要知道的，遗漏了什么，你可以试试做什么";

/** The engine's auxiliary configuration; null anywhere means the engine's built-in value. */
export interface AuxConfig {
  model?: string | null;
  asr?: { model?: string | null } | null;
  tts?: { model?: string | null; voice?: string | null } | null;
  ttsDigest?: { systemPrompt?: string | null; contextScope?: string | null } | null;
  homeInsights?: { systemPrompt?: string | null; enabled?: boolean | null } | null;
}

export type AuxField = "model" | "asr" | "tts" | "voice";
export const AUX_FIELDS: readonly AuxField[] = ["model", "asr", "tts", "voice"];

/** The catalogue list each dropdown offers. */
export const AUX_CATALOGUE_LIST: Record<AuxField, "auxModels" | "asrModels" | "ttsModels" | "voices"> = {
  model: "auxModels",
  asr: "asrModels",
  tts: "ttsModels",
  voice: "voices",
};

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);
const text = (value: unknown): string => (typeof value === "string" ? value : "");

export const readAuxConfig = (answer: unknown): AuxConfig => (isRecord(answer) ? (answer as AuxConfig) : {});

/** A field's stored value in the configuration ("" for the engine's default). */
export function auxFieldValue(config: AuxConfig, field: AuxField): string {
  switch (field) {
    case "model":
      return text(config.model);
    case "asr":
      return text(config.asr?.model);
    case "tts":
      return text(config.tts?.model);
    case "voice":
      return text(config.tts?.voice);
  }
}

/** The change that stores one field; empty means null (the engine's default). */
export function auxFieldChange(field: AuxField, value: string): AuxConfig {
  const stored = value === "" ? null : value;
  switch (field) {
    case "model":
      return { model: stored };
    case "asr":
      return { asr: { model: stored } };
    case "tts":
      return { tts: { model: stored } };
    case "voice":
      return { tts: { voice: stored } };
  }
}

export type CatalogueEntry = AuxModelOption;

/** One list of the catalogue ({id, label}; label falls back to the id). */
export function catalogueList(catalogue: unknown, list: string): CatalogueEntry[] {
  const entries = isRecord(catalogue) && Array.isArray(catalogue[list]) ? (catalogue[list] as unknown[]) : [];
  return entries
    .filter((entry): entry is Record<string, unknown> => isRecord(entry) && typeof entry.id === "string" && entry.id !== "")
    .map((entry) => ({ id: entry.id as string, label: text(entry.label) || (entry.id as string) }));
}

/** A trimmed prompt, or null when blank (the engine's default prompt). */
export const promptOrNull = (value: string): string | null => value.trim() || null;

/** The configuration after the engine kept `change` (nested groups merged one level deep). */
export function mergeAuxChange(config: AuxConfig, change: AuxConfig): AuxConfig {
  const next: Record<string, unknown> = { ...config };
  for (const [key, value] of Object.entries(change)) {
    const before = next[key];
    next[key] = isRecord(value) && isRecord(before) ? { ...before, ...value } : value;
  }
  return next as AuxConfig;
}
