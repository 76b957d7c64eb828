// Dates on the messages page: a medium date and a short time in the interface language.

/** The date of an ISO text or epoch milliseconds, or "" when it is missing or unreadable. */
export function messagesPageDate(value: unknown, language: string): string {
  const time = typeof value === "number" ? value : typeof value === "string" && value !== "" ? Date.parse(value) : NaN;
  if (!Number.isFinite(time)) return "";
  return new Intl.DateTimeFormat(language.startsWith("zh") ? "zh-CN" : "en", { dateStyle: "medium", timeStyle: "short" }).format(time);
}
