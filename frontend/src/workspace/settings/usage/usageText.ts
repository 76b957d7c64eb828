// Texts the usage and pricing sections build from values: a dictionary text when the value has
// one, else the value itself; credits and token counts.
import { formatCompactCredits } from "../../../foundation/cloud/wallet";
import { translate } from "../../../foundation/i18n/translate";

/** The text of `key`, or `fallback` when the dictionaries have none (an unknown group or unit). */
export function translateOr(key: string, fallback: string): string {
  const text = translate(key);
  return text === key ? fallback : text;
}

export const formatTokens = (value: number) => Math.round(value).toLocaleString("en-US");
export const formatCreditsText = (value: number) => formatCompactCredits(value);
