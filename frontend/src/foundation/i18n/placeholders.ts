// Placeholder filling shared by every text table (the main dictionaries and the pages' own tables).
// Kept apart from `translate` so that plain modules can use it without the reactive language.

export type TranslateValues = Record<string, string | number | boolean | null | undefined>;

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
