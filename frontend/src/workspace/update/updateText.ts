// Texts of the update notice: friendly error texts, release-note details and download amounts.

export const UPDATE_UNSUPPORTED = "当前运行环境不支持桌面端更新。";
const KEPT_AS_IS = new Set(["开发环境不启用桌面端更新。", UPDATE_UNSUPPORTED, "当前已是最新版本。"]);

const ERROR_RULES: Array<[RegExp, string]> = [
  [/signature|verification|verify|pubkey|minisign|签名/, "更新包签名校验失败，已停止安装。"],
  [
    /read-only file system|os error 30|\berofs\b/,
    "Zuvi 当前从只读安装镜像运行。请先退出 Zuvi，将 Zuvi.app 拖到“应用程序”文件夹，再从“应用程序”中打开后重试更新。",
  ],
  [/eperm|eacces|permission|access denied|not permitted|权限/, "没有足够权限安装更新，请重新打开 Zuvi 后再试。"],
  [
    /failed to fetch|network|timeout|timed out|connection|could not connect|dns|检查更新失败/,
    "暂时无法连接更新服务，请检查网络后重试。",
  ],
];

function cut(text: string, limit: number): string {
  const chars = Array.from(text);
  return chars.length > limit ? `${chars.slice(0, limit).join("")}...` : text;
}

function messageOf(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === "string" ? message : error == null ? "" : String(error);
}

/** What the user is told about an update error; `fallback` when it says nothing. */
export function updateErrorText(error: unknown, fallback: string): string {
  const text = messageOf(error).trim();
  if (!text) return fallback;
  if (KEPT_AS_IS.has(text)) return text;
  const lower = text.toLowerCase();
  for (const [pattern, friendly] of ERROR_RULES) if (pattern.test(lower)) return friendly;
  return cut(text, 120);
}

const HEADING_WORDS = new Set(["更新", "更新内容", "更新说明", "release note", "release notes", "changelog", "详情见", "详见", "查看详情", "更多", "更多信息"]);
const NAMED_ENTITIES: Record<string, string> = { amp: "&", gt: ">", lt: "<", nbsp: " ", quot: '"' };

function decodeEntities(text: string): string {
  return text.replace(/&(#x[0-9a-f]+|#[0-9]+|amp|gt|lt|nbsp|quot);/gi, (whole, name: string) => {
    const lower = name.toLowerCase();
    if (lower.startsWith("#x")) return codePoint(Number.parseInt(lower.slice(2), 16), whole);
    if (lower.startsWith("#")) return codePoint(Number.parseInt(lower.slice(1), 10), whole);
    return NAMED_ENTITIES[lower] ?? whole;
  });
}

function codePoint(value: number, whole: string): string {
  try {
    return String.fromCodePoint(value);
  } catch {
    return whole;
  }
}

function cleanLine(line: string): string {
  const cleaned = line
    .replace(/!?\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/<[^>]*>/g, " ")
    .replace(/https?:\/\/\S+/gi, "")
    .replace(/^\s*#{1,6}\s*/, "")
    .replace(/^\s*(?:[-*+]|\d+[.)])\s+/, "")
    // "#" stays where it starts a numeric entity, which is decoded next.
    .replace(/[*_`>]|(?<!&)#/g, "");
  return decodeEntities(cleaned).replace(/\s+/g, " ").trim();
}

function releaseTime(date: string): string {
  const match = /^(\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2})/.exec(date.trim());
  return match ? `${match[1]} ${match[2]}` : date;
}

/** One line about an update's release notes, or its release time when they say nothing. */
export function releaseNoteDetails(update: { body?: unknown; date?: unknown } | null | undefined): string | undefined {
  const body = typeof update?.body === "string" ? update.body : "";
  const text = body
    .split(/\r?\n/)
    .map(cleanLine)
    .filter((line) => line !== "" && !HEADING_WORDS.has(line.toLowerCase().replace(/[:：]$/, "")))
    .join("；");
  if (text) return `更新说明：${cut(text, 96)}`;
  const date = typeof update?.date === "string" ? update.date.trim() : "";
  return date ? `发布时间：${releaseTime(date)}` : undefined;
}

/** "0%", "50%" with a known total, else the megabytes with one decimal. */
export function downloadedAmount(downloaded: number | null | undefined, total: number | null | undefined): string {
  const done = typeof downloaded === "number" && downloaded > 0 ? downloaded : 0;
  if (done === 0) return "0%";
  if (typeof total === "number" && total > 0) return `${Math.min(100, Math.floor((done / total) * 100))}%`;
  return `${(done / (1024 * 1024)).toFixed(1)} MB`;
}
