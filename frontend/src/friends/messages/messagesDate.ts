// The messages page's dates: a medium date and a short time in the interface language.
import { currentLanguage } from "../../foundation/i18n";

/** "" for a missing or unreadable date, so a row never shows "Invalid Date". */
export function formatMessagesDate(value: string | number | null | undefined, language: string = currentLanguage()): string {
  if (value === null || value === undefined || value === "") return "";
  const time = typeof value === "number" ? value : Date.parse(value);
  if (!Number.isFinite(time)) return "";
  try {
    return new Intl.DateTimeFormat(language, { dateStyle: "medium", timeStyle: "short" }).format(time);
  } catch {
    return new Intl.DateTimeFormat(undefined, { dateStyle: "medium", timeStyle: "short" }).format(time);
  }
}
