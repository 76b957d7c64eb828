// One collecting run of the home page's attention items: sessions with open requests, errors,
// todos or unread replies; timer runs; app updates; new downloads of published apps; and the
// model's suggestions about recent conversations.
import type { Language } from "../../../foundation/i18n/language";
import { workspacePathKey } from "../../workspacePaths/pathKey";
import { attentionCopy, cutTo, isUsableSuggestion, type AttentionMode } from "./copyRules";
import { redactCredentials } from "./redact";
import { createSourceAsker, eachLimited, pick, RECOMMENDATIONS_TIMEOUT_MS, type Timers } from "./sourceCalls";
import { contextConsumptionKey, itemConsumptionKey, stableHash } from "./stableHash";
import type { AttentionItem, HomeAttentionSources, SessionSummary, TimerRun } from "./types";

const SESSION_PAGE = 30;
const SESSIONS_CONSIDERED = 12;
const WORKSPACE_LIMIT = 8;
const TIMER_LIMIT = 8;
const PARALLEL = 3;
const INSIGHT_SESSIONS = 6;

/** What the collector reads of the activity ledger. */
export interface LedgerView {
  readSessions: Readonly<Record<string, number>>;
  consumed: Readonly<Record<string, number>>;
  acknowledged: Readonly<Record<string, string>>;
  downloads: Readonly<Record<string, number>>;
}

export interface InsightsSource {
  generate(summaries: SessionSummary[], owner: string, signal: AbortSignal): Promise<AttentionItem[]>;
}

export interface CollectInput {
  sources: HomeAttentionSources;
  insights: InsightsSource | null;
  owner: string;
  language: Language;
  timers: Timers;
  ledger: LedgerView;
  previousSuggestions: readonly AttentionItem[];
  signal: AbortSignal;
  /** Told once the sources are in, before the model is asked. */
  onPartial?(result: CollectResult): void;
}

export interface CollectResult {
  items: AttentionItem[];
  sourceErrors: string[];
  /** Download counts to store as the new baselines (first sightings and drops). */
  downloadBaselines: Record<string, number>;
  /** Session id → the fingerprint of its conversation context. */
  contexts: Record<string, string>;
}

type Row = Record<string, unknown>;
const isRow = (value: unknown): value is Row => Boolean(value) && typeof value === "object" && !Array.isArray(value);
const text = (value: unknown) => (typeof value === "string" ? value : "");
const num = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);
const collapse = (value: string) => value.replace(/\s+/g, " ").trim();
const lastChars = (value: string, max: number) => ([...value].length <= max ? value : [...value].slice(-max).join(""));

function listOf(answer: unknown, member: string): Row[] {
  const list = Array.isArray(answer) ? answer : isRow(answer) && Array.isArray(answer[member]) ? answer[member] : [];
  return (list as unknown[]).filter(isRow);
}

const sessionUpdatedAt = (s: Row) => num(s.updatedAt) || num(isRow(s.time) ? s.time.updated : 0);
const lastTerminalOf = (s: Row) => (isRow(s.lastTerminal) ? { reason: text(s.lastTerminal.reason), at: num(s.lastTerminal.at) } : null);

function consideredSessions(answer: unknown): Row[] {
  return listOf(answer, "sessions")
    .slice(0, SESSION_PAGE)
    .filter((s) => text(s.id) !== "")
    .filter((s) => !s.parentId && !s.parentID && !s.parent && !s.purpose && !s.friend && !s.reception)
    .filter((s) => s.messageCount !== 0)
    .sort((a, b) => sessionUpdatedAt(b) - sessionUpdatedAt(a))
    .slice(0, SESSIONS_CONSIDERED);
}

interface PendingRequest {
  id: string;
  title: string;
}

function requestTitle(request: Row): string {
  for (const key of ["title", "question", "message", "tool"]) {
    const value = collapse(text(request[key]));
    if (value) return value;
  }
  return "";
}

function messageText(message: Row): string {
  const parts = Array.isArray(message.parts) ? (message.parts as unknown[]).filter(isRow) : [];
  const joined = parts.filter((p) => p.kind === "text" || p.type === "text").map((p) => text(p.text)).join("\n");
  return joined || text(message.displayText) || text(message.text);
}

interface SessionFacts {
  session: Row;
  id: string;
  requests: PendingRequest[];
  todos: { id: string; title: string; status: string }[] | null;
  messages: Row[];
}

export async function collectAttention(input: CollectInput): Promise<CollectResult> {
  const { sources, language, ledger, signal } = input;
  const asker = createSourceAsker(input.timers, signal);
  const ask = asker.ask;
  const items: AttentionItem[] = [];
  const downloadBaselines: Record<string, number> = {};
  const contexts: Record<string, string> = {};

  // 1. The four lists, in parallel.
  const [sessionAnswer, timers, published, updates] = await Promise.all([
    ask("sessions", (s) => sources.listSessions(s)),
    ask("timers", (s) => sources.listTimers(s)),
    ask("downloads", (s) => sources.listPublished(s)),
    ask("updates", (s) => sources.listUpdates(s)),
  ]);
  if (signal.aborted) return empty(asker.errors);

  // 2. The sessions worth a look.
  const sessions = sessionAnswer === undefined ? [] : consideredSessions(sessionAnswer);
  const facts = new Map<string, SessionFacts>(
    sessions.map((session) => [text(session.id), { session, id: text(session.id), requests: [], todos: null, messages: [] }]),
  );

  // 3. Pending requests per workspace.
  const workspaces = new Map<string, string>();
  let withoutWorkspace = false;
  for (const session of sessions) {
    const workspace = text(session.workspace) || text(session.directory);
    if (!workspace) withoutWorkspace = true;
    else if (!workspaces.has(workspacePathKey(workspace))) workspaces.set(workspacePathKey(workspace), workspace);
  }
  let queries: (string | null)[] = [...workspaces.values()];
  if (queries.length > WORKSPACE_LIMIT) {
    asker.addError("requests:workspace-limit");
    queries = queries.slice(0, WORKSPACE_LIMIT);
  }
  if (withoutWorkspace) queries.push(null);
  await eachLimited(queries, PARALLEL, async (workspace) => {
    const answer = await ask(workspace === null ? "requests" : `requests:${workspace}`, (s) => sources.listPendingRequests(workspace, s));
    for (const request of (answer ?? []).filter(isRow)) {
      const entry = facts.get(text(request.sessionId) || text(request.sessionID));
      const id = text(request.requestId) || text(request.id);
      if (!entry || !id || entry.requests.some((r) => r.id === id)) continue;
      entry.requests.push({ id, title: requestTitle(request) });
    }
  });

  // 4. Todos and the last messages, per session.
  await eachLimited([...facts.values()], PARALLEL, async (entry) => {
    const [todoAnswer, messageAnswer] = await Promise.all([
      ask(`todos:${entry.id}`, (s) => sources.getTodos(entry.id, s)),
      ask(`messages:${entry.id}`, (s) => sources.getMessages(entry.id, s)),
    ]);
    if (todoAnswer !== undefined) {
      entry.todos = listOf(todoAnswer, "todos").map((t) => ({
        id: text(t.id),
        title: collapse(text(t.content) || text(t.title)),
        status: text(t.status),
      }));
    }
    if (messageAnswer !== undefined) {
      entry.messages = listOf(messageAnswer, "messages").filter((m) => m.role === "user" || m.role === "assistant").slice(-4);
    }
  });
  if (signal.aborted) return empty(asker.errors);

  // 5.–7. Evidence, summaries and session items.
  const summaries = new Map<string, SessionSummary>();
  for (const entry of facts.values()) {
    const { session, id } = entry;
    const terminal = lastTerminalOf(session);
    const readAt = ledger.readSessions[id];
    const openTodos = (entry.todos ?? []).filter((t) => t.status === "pending" || t.status === "in_progress");
    const stoppedWithError = session.status !== "busy" && terminal?.reason === "error";
    const unread = terminal?.reason === "completed" && terminal.at > (readAt ?? -1) ? terminal.at : null;
    const title = cutTo(collapse(redactCredentials(text(session.title))), 120);

    const evidence: string[] = [];
    if (entry.requests.length > 0) {
      evidence.push(pick(language, `${entry.requests.length} 项问题或审批等待你处理`, `${entry.requests.length} question or permission request(s) need you`));
    }
    if (stoppedWithError) evidence.push(pick(language, "最近一轮因错误停止", "The latest turn stopped with an error"));
    if (openTodos.length > 0) {
      const seenSince = terminal?.at || sessionUpdatedAt(session);
      const viewed = readAt !== undefined && readAt >= seenSince;
      evidence.push(
        pick(language, `${openTodos.length} 项明确清单尚未完成`, `${openTodos.length} explicit todo item(s) remain`) +
          (viewed ? pick(language, "，看过回复后仍待继续", " after viewing the reply") : ""),
      );
    }
    if (unread !== null) evidence.push(pick(language, "有尚未查看的完成回复", "A completed reply has not been viewed"));

    const requestTitleText = entry.requests.find((r) => r.title)?.title ?? "";
    const facts_: string[] = [];
    if (requestTitleText) facts_.push(pick(language, "待协助请求：", "Pending request: ") + requestTitleText);
    if (stoppedWithError) {
      facts_.push(pick(language, "最近一轮因错误停止，具体业务问题须看末尾原文。", "The latest turn stopped with an error; see the latest passages for the business issue."));
    }
    summaries.set(id, {
      sessionId: id,
      title,
      messages: entry.messages.map((m) => ({
        role: m.role === "user" ? "user" : "assistant",
        text: lastChars(redactCredentials(messageText(m)), 600),
      })),
      remainingTodos: entry.todos === null ? null : openTodos.slice(0, 8).map((t) => cutTo(redactCredentials(t.title), 120)),
      attentionFacts: facts_.map((fact) => lastChars(redactCredentials(fact), 160)).slice(0, 3),
    });

    if (evidence.length === 0) continue;
    const mode: AttentionMode = entry.requests.length > 0 ? "respond" : stoppedWithError ? "repair" : openTodos.length > 0 ? "continue" : "read";
    const subject = requestTitleText || openTodos[0]?.title || title;
    const context =
      mode === "respond"
        ? pick(language, `待协助请求明确提到“${subject}”，尚未得到答复。`, `The pending request explicitly reports "${subject}" and is unanswered.`)
        : mode === "continue"
          ? pick(language, `未完成清单仍列有“${subject}”，尚未标记完成。`, `The explicit todo "${subject}" is not marked complete.`)
          : "";
    const copy = attentionCopy(mode, subject, language, context);
    items.push({
      id: `session:${id}`,
      revision: stableHash({
        requests: entry.requests.map((r) => r.id).sort(),
        error: stoppedWithError ? terminal?.at ?? null : null,
        todos: openTodos.map((t) => [t.id, t.title, t.status]).sort(),
        unread,
      }),
      kind: "session",
      ...copy,
      evidence,
      updatedAt: sessionUpdatedAt(session),
      priority: { respond: 0, repair: 10, continue: 20 }[mode as string] ?? 30,
      opened: false,
      target: { kind: "session", sessionId: id, prompt: copy.prompt },
    });
  }

  // 8. Timers.
  const newestTimers = [...(timers ?? [])]
    .sort((a, b) => num(b.updatedAt ?? b.createdAt) - num(a.updatedAt ?? a.createdAt))
    .slice(0, TIMER_LIMIT);
  await eachLimited(newestTimers, PARALLEL, async (timer) => {
    const runs = (await ask(`timer:${timer.id}`, (s) => sources.timerRuns(timer.id, s)))?.slice(0, 20);
    if (!runs) return;
    const failed = (run: TimerRun) => run.status === "error" || run.status === "aborted";
    const finished = runs.filter((run) => run.status === "completed" || failed(run));
    if (finished.length === 0) return;
    const when = (run: TimerRun) => num(run.finishedAt) || num(run.firedAt);
    const newest = finished.reduce((a, b) => (when(b) > when(a) ? b : a));
    const errors = finished.filter(failed).length;
    const completed = finished.length - errors;
    const mode: AttentionMode = failed(newest) ? "timer-error" : "timer-result";
    const summary = collapse(redactCredentials(text(newest.summary)));
    const context = `${timer.name}：${collapse(redactCredentials(text(newest.error) || text(newest.summary)))}`;
    const copy = attentionCopy(mode, summary, language, context);
    const sessionId = text(newest.sessionId) || undefined;
    items.push({
      id: `timer:${timer.id}`,
      revision: stableHash(runs.map((run) => [run.id, run.status, run.finishedAt ?? null, run.summary ?? null, run.error ?? null])),
      kind: "timer",
      ...copy,
      evidence: [
        pick(language, `本次读取最近 ${runs.length} 条运行记录`, `Latest ${runs.length} run records read`),
        pick(language, `${completed} 条完成，${errors} 条异常或中止`, `${completed} completed; ${errors} error or aborted`),
      ],
      updatedAt: when(newest),
      priority: errors > 0 ? 10 : 40,
      opened: false,
      target: { kind: "timer", timerId: timer.id, prompt: copy.prompt, ...(sessionId ? { sessionId } : {}) },
    });
    const summaryOfSession = sessionId ? summaries.get(sessionId) : undefined;
    if (failed(newest) && summaryOfSession && summaryOfSession.attentionFacts.length < 3) {
      summaryOfSession.attentionFacts.push(lastChars(context, 160));
    }
  });

  // 9. App updates.
  if (updates && !updates.known) asker.addError("updates");
  for (const update of updates?.items ?? []) {
    const evidence = pick(language, `已安装 ${update.localVersion} → 可用 ${update.latestVersion}`, `Installed ${update.localVersion} → available ${update.latestVersion}`);
    const copy = attentionCopy("update", update.name, language, evidence);
    items.push({
      id: `update:${update.id}`,
      revision: stableHash([update.id, update.latestVersion]),
      kind: "update",
      ...copy,
      evidence: [evidence],
      updatedAt: 0,
      priority: 50,
      opened: false,
      target: { kind: "update", appId: update.id, prompt: copy.prompt },
    });
  }

  // 10. New downloads of published apps, against the baseline this account last confirmed.
  for (const app of published ?? []) {
    const baseline = ledger.downloads[app.id];
    if (baseline === undefined || app.downloads < baseline) {
      downloadBaselines[app.id] = app.downloads;
      continue;
    }
    if (app.downloads === baseline) continue;
    const added = app.downloads - baseline;
    const evidence = pick(language, `较本账号上次确认新增 ${added} 次下载，累计 ${app.downloads}`, `${added} downloads since your last acknowledgement; ${app.downloads} total`);
    const copy = attentionCopy("downloads", app.name, language, evidence);
    items.push({
      id: `downloads:${app.id}`,
      revision: stableHash([app.id, app.downloads]),
      kind: "downloads",
      ...copy,
      evidence: [evidence],
      updatedAt: 0,
      priority: 60,
      opened: false,
      target: { kind: "downloads", appId: app.id, prompt: copy.prompt },
    });
  }

  // 11. Context fingerprints; suggestions of the last run that still hold.
  for (const [id, summary] of summaries) {
    const entry = facts.get(id)!;
    contexts[id] = stableHash([
      summary,
      [
        entry.messages.map((m) => [text(m.id), num(m.createdAt)]),
        entry.requests.map((r) => r.id),
        (entry.todos ?? []).filter((t) => t.status === "pending" || t.status === "in_progress").map((t) => [t.id, t.status]),
        lastTerminalOf(entry.session),
      ],
    ]);
  }
  for (const item of items) {
    if (item.kind === "session" && item.target.sessionId) {
      item.context = { sessionId: item.target.sessionId, fingerprint: contexts[item.target.sessionId]! };
    }
  }
  const contextOpen = (sessionId: string) => {
    const fingerprint = contexts[sessionId];
    return (
      fingerprint !== undefined &&
      ledger.acknowledged[`context:${sessionId}`] !== fingerprint &&
      !(contextConsumptionKey(sessionId, fingerprint) in ledger.consumed)
    );
  };
  const kept = input.previousSuggestions.filter(
    (s) =>
      s.context &&
      contexts[s.context.sessionId] === s.context.fingerprint &&
      contextOpen(s.context.sessionId) &&
      !(itemConsumptionKey(s.id, s.revision) in ledger.consumed) &&
      isUsableSuggestion({ ...s, prompt: s.target.prompt }, language),
  );
  const partial = () => ({ items: [...items, ...kept], sourceErrors: [...asker.errors], downloadBaselines, contexts });
  input.onPartial?.(partial());

  // 12. The model's suggestions about conversations not yet consumed.
  const forModel = [...summaries.values()]
    .filter((s) => contextOpen(s.sessionId) && (s.messages.length > 0 || (s.remainingTodos?.length ?? 0) > 0))
    .slice(0, INSIGHT_SESSIONS);
  let suggestions: AttentionItem[] = kept;
  if (input.insights && forModel.length > 0) {
    const answer = await ask("recommendations", (s) => input.insights!.generate(forModel, input.owner, s), RECOMMENDATIONS_TIMEOUT_MS);
    if (answer) {
      const targets = new Set(forModel.map((s) => s.sessionId));
      const fresh = answer
        .filter((s) => s.kind === "suggestion" && s.evidence.length > 0 && isUsableSuggestion({ ...s, prompt: s.target.prompt }, language))
        .filter((s) => s.target.sessionId !== undefined && targets.has(s.target.sessionId))
        .slice(0, 3)
        .map((s): AttentionItem => {
          const sessionId = s.target.sessionId!;
          const fingerprint = contexts[sessionId]!;
          return { ...s, id: `suggestion:${sessionId}`, revision: stableHash([s.revision, fingerprint]), priority: 25, context: { sessionId, fingerprint } };
        });
      const freshIds = new Set(fresh.map((s) => s.id));
      suggestions = [...kept.filter((s) => !freshIds.has(s.id)), ...fresh];
    }
  }
  if (signal.aborted) return empty(asker.errors);
  return { items: [...items, ...suggestions], sourceErrors: [...asker.errors], downloadBaselines, contexts };
}

function empty(errors: string[]): CollectResult {
  return { items: [], sourceErrors: [...errors], downloadBaselines: {}, contexts: {} };
}
