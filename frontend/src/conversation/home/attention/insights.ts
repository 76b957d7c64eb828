// Model-written suggestions about recent conversations: the sessions are summarised (credentials
// removed, within budgets), the auxiliary model is asked at most once per owner per throttle
// period for unchanged conversations, and its answer is checked item by item.
import type { Language } from "../../../foundation/i18n/language";
import { checkLabelSaysStatus, codePoints, copyLimits, sentenceEnds } from "./copyRules";
import { cleanForModel, holdsCredential } from "./redact";
import type { Timers } from "./sourceCalls";
import { stableHash } from "./stableHash";
import type { AttentionItem, SessionSummary } from "./types";

const MAX_SESSIONS = 6;
const TOTAL_BUDGET = 8_000;
const SESSION_BUDGET = 1_400;
const MESSAGE_BUDGET = 350;
const OWNER_CACHE = 8;
const DEFAULT_SYSTEM_PROMPT = "什么任务没做完，什么是必须要知道的，遗漏了什么，你可以试试做什么";

export interface InsightsConfig {
  enabled?: unknown;
  systemPrompt?: unknown;
  throttleMs?: unknown;
  timeoutMs?: unknown;
}

export interface InsightsDeps {
  /** The auxiliary configuration's `homeInsights` member (undefined when absent). */
  loadConfig(): Promise<InsightsConfig | undefined>;
  /** The auxiliary completion; answers {text}. */
  complete(request: { task: "homeInsights"; ownerScope: string; system: string; user: string; signal: AbortSignal }): Promise<unknown>;
  language(): Language;
  timers: Timers;
}

const clamp = (value: unknown, fallback: number, min: number, max: number) =>
  typeof value === "number" && Number.isFinite(value) ? Math.min(max, Math.max(min, value)) : fallback;

const collapse = (text: string) => text.replace(/\s+/g, " ").trim();

/** head + " … " + tail within max code points (head at most 48 or a quarter). */
export function shorten(text: string, max: number): string {
  const chars = [...text];
  if (chars.length <= max) return text;
  const head = Math.min(48, Math.floor(max / 4));
  const tail = Math.max(0, max - head - 3);
  return `${chars.slice(0, head).join("")} … ${tail > 0 ? chars.slice(-tail).join("") : ""}`;
}

export interface ModelSummary {
  sessionId: string;
  title: string;
  summary: string;
}

/** The sessions as the model reads them: cleaned, within the per-session and total budgets. */
export function summariesForModel(sessions: readonly SessionSummary[]): ModelSummary[] {
  const out: ModelSummary[] = [];
  let total = TOTAL_BUDGET;
  for (const session of sessions) {
    if (out.length >= MAX_SESSIONS || total <= 0) break;
    if (!session.sessionId) continue;
    const budget = Math.min(SESSION_BUDGET, total);
    const head: string[] = session.attentionFacts.slice(0, 3).map((fact) => `现场背景：${shorten(cleanForModel(fact), 160)}`);
    const todos = (session.remainingTodos ?? []).slice(0, 6).map((todo) => shorten(cleanForModel(todo), 80));
    if (todos.length > 0) head.push(`明确尚未完成的清单：${todos.join("；")}`);
    let headText = head.join("\n");
    const headBudget = Math.min(600, Math.floor(budget / 2));
    if (codePoints(headText) > headBudget) headText = shorten(headText, headBudget);
    let left = budget - codePoints(headText);
    const picked: string[] = [];
    for (const message of [...session.messages].slice(-4).reverse()) {
      if (left <= 0) break;
      const line = `${message.role === "user" ? "用户：" : "助手："}${shorten(cleanForModel(message.text), MESSAGE_BUDGET)}`;
      const fitted = codePoints(line) <= left ? line : shorten(line, left);
      picked.unshift(fitted);
      left -= codePoints(fitted);
    }
    const summary = [headText, ...picked].filter(Boolean).join("\n");
    if (!summary.trim()) continue;
    out.push({ sessionId: session.sessionId, title: shorten(cleanForModel(session.title), 80), summary });
    total -= codePoints(summary);
  }
  return out;
}

// ---- checking the model's answer ----

const THIS_CONVERSATION = ["本会话", "当前会话", "上一条", "继续这个", "this conversation", "previous message", "continue this"];
const BARE_CONTINUE = /^(?:请|please\s+)?(?:继续|接着做|继续处理|处理一下|处理它|continue|go on|keep going|handle it)[\s。.!！]*$/i;
const GENERIC_LABELS = ["接着聊聊", "接着处理", "接着完成", "继续细化", "继续整理", "一起决定", "看看细节", "keep going", "next step", "continue talking"];
const CHECK_PREFIX = /^(?:请|建议|可以|帮我)?\s*(?:检查|查看|看看|继续|核对|确认|处理|check|review|continue|look at)\s*/i;
const UNSAFE = /https?:\/\/|www\.|zuvi-app:|javascript:|data:|file:|vbscript:|```|\bcurl\b|\bwget\b|powershell|rm\s+-rf|<script/i;
const NUMBER_WORDS: Record<string, string> = {
  one: "1", two: "2", three: "3", four: "4", five: "5", six: "6", seven: "7", eight: "8", nine: "9", ten: "10",
  一: "1", 二: "2", 两: "2", 三: "3", 四: "4", 五: "5", 六: "6", 七: "7", 八: "8", 九: "9", 十: "10",
};
const UNIT = "(?:个|份|项|处|条|次|件|张|款|台|套|种|附件|文件|bugs?|issues?|defects?|attachments?|files?|items?|records?|requests?|runs?|tasks?)";
const QUANTITY = new RegExp(`(\\d+(?:\\.\\d+)?|one|two|three|four|five|six|seven|eight|nine|ten|[一二两三四五六七八九十])\\s*${UNIT}`, "gi");

/** Counted quantities in a text, each as "<digits><unit>". */
function quantities(text: string): string[] {
  return [...text.matchAll(QUANTITY)].map((match) => {
    const number = NUMBER_WORDS[match[1]!.toLowerCase()] ?? match[1]!;
    const unit = match[0].slice(match[1]!.length).trim().toLowerCase().replace(/s$/, "");
    return `${number}${unit}`;
  });
}

const numbersIn = (text: string) => text.match(/\d+(?:\.\d+)?/g) ?? [];

function figuresSupported(texts: string[], evidence: string): boolean {
  const evidenceNumbers = new Set(numbersIn(evidence));
  const evidenceQuantities = new Set(quantities(evidence));
  return texts.every(
    (text) => numbersIn(text).every((n) => evidenceNumbers.has(n)) && quantities(text).every((q) => evidenceQuantities.has(q)),
  );
}

export function stripCodeFence(text: string): string {
  const match = /^\s*```(?:json)?\s*\n?([\s\S]*?)\n?```\s*$/i.exec(text);
  return match ? match[1]! : text;
}

/** The usable suggestions of an answer; throws the answer's fault when none is usable. */
export function parseInsightsAnswer(raw: string, summaries: readonly ModelSummary[], language: Language, now: number): AttentionItem[] {
  let parsed: unknown;
  try {
    parsed = JSON.parse(stripCodeFence(raw));
  } catch {
    throw new Error("home_insights_invalid_json");
  }
  const list = parsed && typeof parsed === "object" ? (parsed as { items?: unknown }).items : undefined;
  if (!Array.isArray(list)) throw new Error("home_insights_invalid_shape");
  const limits = copyLimits(language);
  const bySession = new Map(summaries.map((s) => [s.sessionId, s]));
  const items: AttentionItem[] = [];
  for (const entry of list.slice(0, 12)) {
    if (items.length >= 3) break;
    if (!entry || typeof entry !== "object") continue;
    const row = entry as Record<string, unknown>;
    const str = (key: string) => (typeof row[key] === "string" ? collapse(row[key] as string) : "");
    const sessionId = [...str("sessionId")].slice(0, 200).join("");
    const summary = bySession.get(sessionId);
    if (!summary || items.some((item) => item.target.sessionId === sessionId)) continue;
    const [label, tip, prompt, evidence] = [str("label"), str("tip"), str("prompt"), str("evidence")];
    if (!label || !tip || !prompt) continue;
    if (codePoints(label) > limits.label || codePoints(tip) > limits.tip || codePoints(prompt) > limits.prompt) continue;
    if (codePoints(evidence) < 4 || codePoints(evidence) > 220 || !collapse(summary.summary).includes(evidence)) continue;
    if (sentenceEnds(prompt) > 1 || BARE_CONTINUE.test(prompt)) continue;
    const all = `${label}\n${tip}\n${prompt}`;
    if (THIS_CONVERSATION.some((phrase) => all.toLowerCase().includes(phrase))) continue;
    if (GENERIC_LABELS.some((generic) => label.toLowerCase().includes(generic))) continue;
    if (CHECK_PREFIX.test(label)) {
      const rest = label.replace(CHECK_PREFIX, "").trim();
      if (!rest || rest === summary.title || !checkLabelSaysStatus(label)) continue;
    }
    if (UNSAFE.test(all) || holdsCredential(all)) continue;
    if (!figuresSupported([label, tip, prompt], evidence)) continue;
    items.push({
      id: `suggestion:${sessionId}`,
      revision: stableHash([summary.summary, label, tip, prompt]),
      kind: "suggestion",
      label,
      tip,
      concrete: false,
      evidence: [evidence],
      updatedAt: now,
      priority: 25,
      opened: false,
      target: { kind: "suggestion", sessionId, prompt },
    });
  }
  if (list.length > 0 && items.length === 0) throw new Error("home_insights_invalid_items");
  return items;
}

// ---- the generator ----

interface CachedAnswer {
  configKey: string;
  fingerprint: string;
  at: number;
  items: AttentionItem[];
}

interface Running {
  fingerprint: string;
  controller: AbortController;
  promise: Promise<AttentionItem[]>;
}

export interface HomeInsightsGenerator {
  generate(sessions: readonly SessionSummary[], owner: string, signal?: AbortSignal): Promise<AttentionItem[]>;
  /** Forgets every answer and aborts every request (the auxiliary configuration changed). */
  invalidate(): void;
}

export function createHomeInsightsGenerator(deps: InsightsDeps): HomeInsightsGenerator {
  const cache = new Map<string, CachedAnswer>();
  const running = new Map<string, Running>();
  let generation = 0;

  function remember(owner: string, answer: CachedAnswer) {
    cache.delete(owner);
    cache.set(owner, answer);
    while (cache.size > OWNER_CACHE) cache.delete(cache.keys().next().value!);
  }

  async function generate(sessions: readonly SessionSummary[], owner: string, signal?: AbortSignal): Promise<AttentionItem[]> {
    const startedIn = generation;
    const language = deps.language();
    const config = (await deps.loadConfig()) ?? {};
    if (config.enabled === false) return [];
    const systemPrompt = typeof config.systemPrompt === "string" && config.systemPrompt.trim() ? config.systemPrompt : DEFAULT_SYSTEM_PROMPT;
    const summaries = summariesForModel(sessions);
    if (summaries.length === 0) return [];
    const configKey = stableHash([systemPrompt, true, language]);
    const fingerprint = stableHash([configKey, summaries]);
    const throttle = clamp(config.throttleMs, 300_000, 0, 3_600_000);
    const timeout = clamp(config.timeoutMs, 15_000, 1_000, 30_000);

    const cached = cache.get(owner);
    if (cached && cached.configKey === configKey && deps.timers.now() - cached.at < throttle) {
      return cached.fingerprint === fingerprint ? cached.items : [];
    }
    let run = running.get(owner);
    if (run && run.fingerprint !== fingerprint) {
      run.controller.abort(new Error("home_insights_aborted"));
      run = undefined;
    }
    if (!run) {
      const controller = new AbortController();
      const timer = deps.timers.setTimer(() => controller.abort(new Error("home_insights_aborted")), timeout);
      const aborted = new Promise<never>((_, reject) =>
        controller.signal.addEventListener("abort", () => reject(new Error("home_insights_aborted")), { once: true }),
      );
      const request = deps.complete({
        task: "homeInsights",
        ownerScope: `home:${stableHash(owner)}`,
        system: systemPrompt,
        user: JSON.stringify({ language, sessions: summaries }),
        signal: controller.signal,
      });
      const promise = Promise.race([request, aborted])
        .then((answer) => {
          const text = (answer as { text?: unknown } | null)?.text;
          const items = parseInsightsAnswer(typeof text === "string" ? text : "", summaries, language, deps.timers.now());
          if (generation === startedIn) remember(owner, { configKey, fingerprint, at: deps.timers.now(), items });
          return items;
        })
        .finally(() => {
          deps.timers.clearTimer(timer);
          if (running.get(owner) === current) running.delete(owner);
        });
      const current: Running = { fingerprint, controller, promise };
      running.set(owner, current);
      run = current;
    }
    if (!signal) return run.promise;
    // The caller may give up; the shared request goes on for others.
    return Promise.race([
      run.promise,
      new Promise<never>((_, reject) => {
        if (signal.aborted) reject(signal.reason);
        signal.addEventListener("abort", () => reject(signal.reason), { once: true });
      }),
    ]);
  }

  function invalidate() {
    generation += 1;
    cache.clear();
    for (const run of running.values()) run.controller.abort(new Error("home_insights_aborted"));
    running.clear();
  }

  return { generate, invalidate };
}
