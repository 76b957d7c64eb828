import { currentLanguage } from "./language";
import { en } from "./en";
import { fillPlaceholders, type TranslateValues } from "./placeholders";
import { zh, type MessageKey } from "./zh";

export { fillPlaceholders, type TranslateValues };

const tables: Record<"zh" | "en", Record<string, string>> = { zh, en };

/**
 * The text of a key in the current language; the Chinese text when that language lacks it; the
 * key itself when both lack it. Reading it inside a reactive scope follows language changes.
 */
export function translate(key: MessageKey | (string & {}), values?: TranslateValues): string {
  const text = tables[currentLanguage()][key] ?? tables.zh[key] ?? key;
  return fillPlaceholders(text, values);
}
