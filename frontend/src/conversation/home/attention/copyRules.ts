// The wording rules of attention items: which subjects make a concrete headline, what a usable
// model suggestion looks like, and the label, tip and prompt an item gets.
import type { Language } from "../../../foundation/i18n/language";

export type AttentionMode = "respond" | "repair" | "continue" | "read" | "timer-error" | "timer-result" | "update" | "downloads";

export interface AttentionCopy {
  label: string;
  tip: string;
  prompt: string;
  concrete: boolean;
}

const LIMITS = {
  zh: { label: 10, tip: 80, prompt: 160 },
  en: { label: 48, tip: 240, prompt: 360 },
} as const;

export const copyLimits = (language: Language) => LIMITS[language];

/** Length in code points, as the budgets count. */
export const codePoints = (text: string) => [...text].length;

/** The first `max` code points. */
export const cutTo = (text: string, max: number) => (codePoints(text) <= max ? text : [...text].slice(0, max).join(""));

const APP_LINK = /\[((?:\\[\s\S]|[^\\[\]])*)\]\(zuvi-app:\/\/[^()\s]*\)/gi;

/** App links become their names, escape backslashes go, white space collapses. */
export function plainCopyText(text: string): string {
  return text
    .replace(APP_LINK, (_all, name: string) => name)
    .replace(/\\([\\[\]()*_`#>~|-])/g, "$1")
    .replace(/\s+/g, " ")
    .trim();
}

const VAGUE_START = ["检查", "看看", "查看", "继续", "核对", "处理", "整理", "确认", "帮我", "请", "check", "review", "continue", "please", "look at", "confirm"];
const FAILURE_WORDS = ["失败", "缺失", "丢失", "不通", "不存在", "不可用", "异常", "未验", "未授权", "未修复", "待验", "待确认", "待授权", "残留", "404", "401", "502", "failed", "missing", "blocked", "unverified"];
const CHECK_VERB = /^(?:请|建议|可以|帮我)?\s*(?:检查|查看|看看|继续|核对|确认|处理|check|review|continue|look at)/i;
const STATUS_WORDS = ["已通过", "未通过", "仍失败", "已完成", "未完成", "已失效", "仍异常", "仍缺失", "仍超时", "待复验", "待核验", "尚未核验", "尚未复验", "失败", "缺失", "丢失", "超时", "passed", "still fails", "failed", "is blocked", "remains unverified", "not verified", "is missing", "timed out"];
const FORBIDDEN_START = /^(?:帮我|请|整理|了解)/;
const FORBIDDEN_TIP_PHRASES = ["会话建议", "供你判断", "接着聊聊", "from a recent conversation", "ai suggestion"];

const startsWithAny = (text: string, words: readonly string[]) => words.some((word) => text.toLowerCase().startsWith(word));
const includesAny = (text: string, words: readonly string[]) => words.some((word) => text.toLowerCase().includes(word));

/** Not empty, one line, no separator dot between blanks, within the language's label length. */
export function isValidLabel(label: string, language: Language): boolean {
  if (!label.trim() || /[\r\n]/.test(label)) return false;
  if (/\s[·•]\s/.test(label)) return false;
  return codePoints(label) <= LIMITS[language].label;
}

/** Sentence ends in a text: 。！？!? and a full stop that ends the text or precedes a blank. */
export function sentenceEnds(text: string): number {
  return (text.match(/[。！？!?]|\.(?=\s|$)/g) ?? []).length;
}

export function isValidPrompt(prompt: string, language: Language): boolean {
  if (!prompt.trim() || codePoints(prompt) > LIMITS[language].prompt) return false;
  if (/[\r\n]/.test(prompt) || prompt.includes("```")) return false;
  return sentenceEnds(prompt.trim()) <= 1;
}

/** Whether a label that starts with a check verb also says the status it checks. */
export function checkLabelSaysStatus(label: string): boolean {
  if (!CHECK_VERB.test(label)) return true;
  const lower = label.trim().toLowerCase().replace(/[。.!！]+$/, "");
  return STATUS_WORDS.some((word) => lower.endsWith(word));
}

/** The suggestion rules, for model suggestions and for anything the headline shows. */
export function isUsableSuggestion(item: { label: string; tip: string; prompt: string }, language: Language): boolean {
  const label = item.label.trim();
  if (!isValidLabel(label, language)) return false;
  if (CHECK_VERB.test(label)) {
    if (!checkLabelSaysStatus(label)) return false;
  } else if (FORBIDDEN_START.test(label)) return false;
  const tip = item.tip.trim();
  if (!tip || codePoints(tip) > LIMITS[language].tip || includesAny(tip, FORBIDDEN_TIP_PHRASES)) return false;
  return isValidPrompt(item.prompt.trim(), language);
}

const NO_COPY: AttentionCopy = { label: "", tip: "", prompt: "", concrete: false };

/** Label, tip and prompt of an item from its mode, subject and context. */
export function attentionCopy(mode: AttentionMode, subjectText: string, language: Language, contextText = ""): AttentionCopy {
  const subject = plainCopyText(subjectText);
  const context = plainCopyText(contextText);
  const limits = LIMITS[language];
  if (mode === "read" || mode === "repair" || mode === "timer-result") return NO_COPY;
  if (mode === "update" || mode === "downloads") {
    if (!subject || !context) return NO_COPY;
    const update = mode === "update";
    const zhLabel = subject + (update ? "有新版" : "有新下载");
    const label =
      language === "zh"
        ? codePoints(zhLabel) <= limits.label
          ? zhLabel
          : update ? "应用有可用更新" : "应用有新增下载"
        : update ? "An app update is available" : "An app has new downloads";
    const prompt =
      language === "zh"
        ? `请说明${subject}${update ? "的新版本改了什么" : "的新增下载情况"}。`
        : `Explain ${subject}${update ? "'s available update" : "'s new downloads"}.`;
    return { label, tip: cutTo(context, limits.tip), prompt, concrete: true };
  }
  if (!isValidLabel(subject, language) || codePoints(subject) < 4) return NO_COPY;
  if (startsWithAny(subject, VAGUE_START) || !includesAny(subject, FAILURE_WORDS)) return NO_COPY;
  const tip =
    context ||
    (language === "zh"
      ? `原记录明确提到“${subject}”，这项待确认或清单事项尚未处理。`
      : `The original record explicitly reports "${subject}" and still needs a response.`);
  const prompt =
    language === "zh"
      ? `请说明“${subject}”具体影响什么，目前还缺哪些信息？`
      : `Explain "${subject}", its impact and the information still missing.`;
  return { label: subject, tip: cutTo(tip, limits.tip), prompt, concrete: true };
}
