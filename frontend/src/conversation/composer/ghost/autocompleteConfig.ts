// Whether ghost completion is on (local storage) and how it behaves (the engine's auxiliary
// configuration, read once per page; until then, and after a failed read, the defaults apply).
import { createSignal } from "solid-js";
import { readStoredString, writeStoredString } from "../../../foundation/bridge/storage";
import { agentApi } from "../../../foundation/engine";

export const AUTOCOMPLETE_FLAG_KEY = "zuvi:agent-autocomplete";

const [enabled, setEnabled] = createSignal(readStoredString(AUTOCOMPLETE_FLAG_KEY) !== "false");
export const autocompleteEnabled = enabled;

export function setAutocompleteEnabled(on: boolean): void {
  writeStoredString(AUTOCOMPLETE_FLAG_KEY, on ? "true" : "false");
  setEnabled(on);
}

/** Re-reads the flag (after storage changed under the page, e.g. in tests). */
export function reloadAutocompleteFlag(): void {
  setEnabled(readStoredString(AUTOCOMPLETE_FLAG_KEY) !== "false");
}

export interface AutocompleteConfig {
  debounceMs: number;
  maxChars: number;
  maxSentence: number;
  includeLastReply: boolean;
  contextTurns: number;
  minChars: number;
}

export const AUTOCOMPLETE_DEFAULTS: Readonly<AutocompleteConfig> = Object.freeze({
  debounceMs: 1500,
  maxChars: 800,
  maxSentence: 1,
  includeLastReply: true,
  contextTurns: 1,
  minChars: 2,
});

// A timer delay or a cut length must be a finite number of at least zero: a negative delay or
// JSON's 1e999 (Infinity) would break the timer and the context cut.
const finiteAtLeast = (value: unknown, min: number, fallback: number, round: boolean) =>
  typeof value === "number" && Number.isFinite(value) && value >= min ? (round ? Math.floor(value) : value) : fallback;

export function normaliseAutocompleteConfig(raw: unknown): AutocompleteConfig {
  const source = raw && typeof raw === "object" ? (raw as Record<string, unknown>) : {};
  const d = AUTOCOMPLETE_DEFAULTS;
  return {
    debounceMs: finiteAtLeast(source.debounceMs, 0, d.debounceMs, false),
    maxChars: finiteAtLeast(source.maxChars, 0, d.maxChars, false),
    maxSentence: finiteAtLeast(source.maxSentence, 1, d.maxSentence, true),
    includeLastReply: typeof source.includeLastReply === "boolean" ? source.includeLastReply : d.includeLastReply,
    contextTurns: finiteAtLeast(source.contextTurns, 0, d.contextTurns, true),
    minChars: finiteAtLeast(source.minChars, 1, d.minChars, true),
  };
}

let loaded: AutocompleteConfig | null = null;
let reading: Promise<AutocompleteConfig> | null = null;

/** Starts the one read of the page (concurrent callers share it). */
export function loadAutocompleteConfig(): Promise<AutocompleteConfig> {
  if (loaded) return Promise.resolve(loaded);
  reading ??= agentApi.auxConfig!().then(
    (answer: unknown) => normaliseAutocompleteConfig((answer as { autocomplete?: unknown } | null)?.autocomplete),
    () => ({ ...AUTOCOMPLETE_DEFAULTS }),
  ).then((config: AutocompleteConfig) => (loaded = config));
  return reading!;
}

/** The configuration now: the loaded one, or the defaults while the read is still running. */
export function autocompleteConfig(): AutocompleteConfig {
  if (loaded) return loaded;
  void loadAutocompleteConfig();
  return { ...AUTOCOMPLETE_DEFAULTS };
}

export function resetAutocompleteConfigForTests(): void {
  loaded = null;
  reading = null;
}
