import { currentLanguage } from "./language";
import { en } from "./en";
import { zh, type MessageKey } from "./zh";

export type TranslateValues = Record<string, string | number | boolean | null | undefined>;

const tables: Record<"zh" | "en", Record<string, string>> = { zh, en };

/** Replaces every "{name}" for each given name; placeholders without a value stay as they are. */
export function fillPlaceholders(text: string, values?: TranslateValues): string {
  if (!values) return text;
  let out = text;
  for (const [name, value] of Object.entries(values)) {
    if (value === undefined) continue;
    out = out.split(`{${name}}`).join(String(value));
  }
  return out;
}

/**
 * The text of a key in the current language; the Chinese text when that language lacks it; the
 * key itself when both lack it. Reading it inside a reactive scope follows language changes.
 */
export function translate(key: MessageKey | (string & {}), values?: TranslateValues): string {
  const text = tables[currentLanguage()][key] ?? tables.zh[key] ?? key;
  return fillPlaceholders(text, values);
}
