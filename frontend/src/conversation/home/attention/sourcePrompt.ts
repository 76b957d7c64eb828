// The prompt a clicked attention item puts into the composer: the item's own question plus where
// its original records are, so the agent reads them instead of guessing.
import type { Language } from "../../../foundation/i18n/language";
import { isValidPrompt } from "./copyRules";
import type { AttentionTarget } from "./types";

const SOURCE_ID = /^[A-Za-z0-9][A-Za-z0-9_.:-]{0,199}$/;
const FORBIDDEN = ["http://", "https://", "javascript:", "data:", "file:"];
const SOURCE_LABEL = /(?:来源会话|来源定时|来源应用|source session|source timer|source app)\s*[:：]/i;
const LABELS = {
  zh: { session: "来源会话", timer: "来源定时器", app: "来源应用" },
  en: { session: "Source session", timer: "Source timer", app: "Source app" },
} as const;
const CLOSING = {
  zh: "请读取上述来源的原记录，展开相关问题、当前结果与仍待确认的全部信息。",
  en: "Read the original records above and expand the related problems, current results and everything still awaiting confirmation.",
} as const;
const MAX_LENGTH = { zh: 400, en: 640 } as const;

/** An http(s) base without credentials, query or fragment, trailing slashes removed; else null. */
export function sourceBase(base: string): string | null {
  let url: URL;
  try {
    url = new URL(base);
  } catch {
    return null;
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") return null;
  if (url.username || url.password || base.includes("?") || base.includes("#")) return null;
  return base.replace(/\/+$/, "");
}

export interface SourceBases {
  engine: string;
  daemon: string;
}

/** The source prompt of a target, or null when the target cannot give one. */
export function sourcePrompt(target: AttentionTarget, language: Language, bases?: SourceBases): string | null {
  const prompt = (target.prompt ?? "").trim();
  if (!isValidPrompt(prompt, language)) return null;
  const lower = prompt.toLowerCase();
  if (FORBIDDEN.some((scheme) => lower.includes(scheme)) || SOURCE_LABEL.test(prompt)) return null;
  const ids = { session: target.sessionId, timer: target.timerId, app: target.appId };
  for (const id of Object.values(ids)) if (id !== undefined && !SOURCE_ID.test(id)) return null;
  const labels = LABELS[language];
  const lines = [prompt];
  const listed = (Object.keys(ids) as (keyof typeof ids)[])
    .filter((kind) => ids[kind] !== undefined && (!bases || kind === "app"))
    .map((kind) => `${labels[kind]}：${ids[kind]}`);
  if (listed.length > 0) lines.push(listed.join("；"));
  if (bases) {
    if (ids.session !== undefined) {
      const engine = sourceBase(bases.engine);
      if (!engine) return null;
      lines.push(`GET ${engine}/agent/sessions/${encodeURIComponent(ids.session)}/messages?limit=20`);
    }
    if (ids.timer !== undefined) {
      const daemon = sourceBase(bases.daemon);
      if (!daemon) return null;
      lines.push(`GET ${daemon}/timers/${encodeURIComponent(ids.timer)}/runs?limit=20`);
    }
  }
  lines.push(CLOSING[language]);
  const text = lines.join("\n");
  return text.length <= MAX_LENGTH[language] ? text : null;
}
