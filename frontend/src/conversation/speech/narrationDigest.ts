// The spoken script of a reply: a short narration the engine's auxiliary model writes from the
// reply (and, by the configured scope, the conversation before it), cached per reply.
import { agentApi } from "../../foundation/engine";
import { speechDeps } from "./speechDeps";

export const DIGEST_TIMEOUT_MS = 8000;
export const DIGEST_CACHE_LIMIT = 50;
export const DIGEST_CONTEXT_CHARS = 8000;
export const NOTHING_TO_READ = "没有可朗读的文本";
export const DIGEST_EMPTY_OR_LATE = "ttsDigest 空稿或超时";

export type DigestScope = "last" | "recent2" | "all";

export interface ConversationLine {
  role: string;
  text: string;
}

let scopeRead: Promise<DigestScope> | null = null;

/** The configured scope; read once, and read again after a failed read. */
export function digestScope(): Promise<DigestScope> {
  if (!scopeRead) {
    const reading: Promise<DigestScope> = agentApi.auxConfig!().then(
      (config: unknown) => {
        const scope = (config as { ttsDigest?: { contextScope?: unknown } } | null)?.ttsDigest?.contextScope;
        return scope === "recent2" || scope === "all" ? scope : "last";
      },
      () => {
        if (scopeRead === reading) scopeRead = null;
        return "last" as const;
      },
    );
    scopeRead = reading;
  }
  return scopeRead;
}

/** What the auxiliary model is given for a reply under a scope. */
export function digestContext(text: string, conversation: readonly ConversationLine[], scope: DigestScope): string {
  if (scope === "last" || conversation.length === 0) return text;
  let from = 0;
  if (scope === "recent2") {
    const userAt = conversation.flatMap((line, index) => (line.role === "user" ? [index] : []));
    if (userAt.length >= 2) from = userAt[userAt.length - 2]!;
  }
  const joined = conversation
    .slice(from)
    .map((line) => `${line.role === "user" ? "用户" : "助手"}：${line.text}`)
    .join("\n");
  return joined.slice(-DIGEST_CONTEXT_CHARS);
}

interface CachedDigest {
  context: string;
  promise: Promise<string>;
}

/** Digests by key (a reply id, or "notify:" + session id); the oldest go beyond the limit. */
export class NarrationDigestCache {
  private readonly entries = new Map<string, CachedDigest>();

  constructor(private readonly limit = DIGEST_CACHE_LIMIT) {}

  get(key: string, context: string): Promise<string> | null {
    const entry = this.entries.get(key);
    return entry && entry.context === context ? entry.promise : null;
  }

  set(key: string, context: string, promise: Promise<string>): void {
    this.entries.delete(key);
    const entry = { context, promise };
    this.entries.set(key, entry);
    while (this.entries.size > this.limit) this.entries.delete(this.entries.keys().next().value!);
    promise.catch(() => {
      if (this.entries.get(key) === entry) this.entries.delete(key);
    });
  }

  clear(): void {
    this.entries.clear();
  }

  get size(): number {
    return this.entries.size;
  }
}

const cache = new NarrationDigestCache();

function answerText(answer: unknown): string {
  if (typeof answer === "string") return answer;
  const record = answer as { text?: unknown; content?: unknown } | null;
  const text = record?.text ?? record?.content;
  return typeof text === "string" ? text : "";
}

async function writeDigest(context: string): Promise<string> {
  const { setTimer, clearTimer } = speechDeps();
  let timer: unknown;
  const late = new Promise<never>((_, reject) => {
    timer = setTimer(() => reject(new Error(DIGEST_EMPTY_OR_LATE)), DIGEST_TIMEOUT_MS);
  });
  try {
    const answer = await Promise.race([agentApi.auxComplete!({ task: "ttsDigest", user: context }), late]);
    const script = answerText(answer).trim();
    if (!script) throw new Error(DIGEST_EMPTY_OR_LATE);
    return script;
  } finally {
    clearTimer(timer);
  }
}

/** The spoken script of `text`; fails for a blank text, an empty answer or after 8 s. */
export async function narrationDigest(key: string, text: string, conversation: readonly ConversationLine[] = []): Promise<string> {
  if (!text.trim()) throw new Error(NOTHING_TO_READ);
  const context = digestContext(text, conversation, conversation.length === 0 ? "last" : await digestScope());
  const cached = cache.get(key, context);
  if (cached) return cached;
  const promise = writeDigest(context);
  cache.set(key, context, promise);
  return promise;
}

/** Forgets the configuration and every digest (the auxiliary settings changed). */
export function clearNarrationDigests(): void {
  scopeRead = null;
  cache.clear();
}
