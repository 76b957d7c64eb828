// Times shown in the sessions list: the relative age of the last activity and the full dates of
// the row tooltip, in the display language.
import type { Language } from "../../foundation/i18n";

const pad = (n: number) => String(n).padStart(2, "0");

const dateOf = (d: Date) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;

/** "YYYY-MM-DD HH:MM:SS" in local time, "—" when the time is missing. */
export function formatDateTime(ms: unknown): string {
  if (typeof ms !== "number" || !Number.isFinite(ms) || ms <= 0) return "—";
  const d = new Date(ms);
  return `${dateOf(d)} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
}

export function formatRelativeTime(then: number, now: number, language: Language): string {
  const zh = language !== "en";
  const minutes = Math.floor((now - then) / 60_000);
  if (minutes < 1) return zh ? "刚刚" : "just now";
  if (minutes < 60) return zh ? `${minutes} 分钟前` : `${minutes} m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return zh ? `${hours} 小时前` : `${hours} h ago`;
  const days = Math.floor(hours / 24);
  const d = new Date(then);
  if (days === 1) return `${zh ? "昨天" : "Yesterday"} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
  if (days < 30) return zh ? `${days} 天前` : `${days} d ago`;
  return dateOf(d);
}
