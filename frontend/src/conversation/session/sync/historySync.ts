// Filling and repairing the transcript from the engine's paged history: the first load, older
// pages (with the reload after a stale cursor), the refetch after a busy turn, and the gap sync
// that repairs the newest part. Every answer applies only while the store is still the one that
// asked (its generation), and only what no newer live event changed meanwhile.
import { AgentApiError } from "../../../foundation/engine/errors";
import { noChanges, type Changes } from "../changes";
import { isRecord, list, nonEmptyText, type Payload } from "../engineEvent";
import { setScalar, touchTool, type AskHooks, type ReduceContext } from "../reducer/context";
import type { TimelineEntry } from "../records";
import { flushDeltaBuffer } from "../reducer/deltas";
import { mergeMessage } from "../reducer/messages";
import { hasPendingUser } from "../reads";
import type { ScalarKey, SessionState } from "../state";
import { inViewMode } from "../state";
import type { ResolvedStoreOptions } from "../storeOptions";
import { frameKey, parseViewFrame, type SessionViewFrame, type ViewItem } from "../view/frame";
import { projectView } from "../view/project";
import { addHistoryMarkers } from "./historyMarkers";
import { acceptsPageMessage, mergeHistoryLabels, mergeHistoryPage, mergeHistorySubagents, pageRecord } from "./historyMerge";
import { historyTools, mergeHistoryTools } from "./historyTools";

export const CURSOR_DID_NOT_ADVANCE = "History pagination cursor did not advance";
export const EPOCH_CHANGED = "session view epoch changed during pagination";

export interface HistorySyncDeps {
  state: SessionState;
  options: ResolvedStoreOptions;
  ask: AskHooks;
  commit(changes: Changes): void;
  request<T>(name: string, start: (signal: AbortSignal) => Promise<T>): Promise<T>;
  /** How often a scalar was written so far (an answer applies a value only if no event wrote it meanwhile). */
  writes(key: ScalarKey): number;
  applyFrame(frame: SessionViewFrame, changes: Changes): void;
  setGapFlag(on: boolean): void;
  /** The check for a send the engine never took up (sending). */
  checkOrphanedSend(): void;
  replayPendingInteractions(): Promise<boolean>;
}

export function isApiError(error: unknown, status: number, code?: string): boolean {
  const candidate = error as { name?: unknown; status?: unknown; code?: unknown } | null;
  const named = error instanceof AgentApiError || candidate?.name === "AgentApiError";
  return named && candidate?.status === status && (code === undefined || candidate?.code === code);
}

type Flight = { running: Promise<boolean> | null; follow: { force: boolean; reason: string } | null };

export function createHistorySync(deps: HistorySyncDeps) {
  const { state, options } = deps;
  const gap: Flight = { running: null, follow: null };
  const ctxFor = (changes: Changes): ReduceContext => ({ state, changes, now: options.now, ask: deps.ask });

  function applied(run: (ctx: ReduceContext) => void): void {
    const changes = noChanges();
    const ctx = ctxFor(changes);
    // Streamed text still waiting for its frame goes in before an answer is merged: text that
    // came before the request is in the answer already, and added after an accepted page it
    // would be there twice (a stream ahead of the page keeps its text either way).
    flushDeltaBuffer(ctx);
    run(ctx);
    deps.commit(changes);
  }

  function mergePage(page: unknown, since: number, keepLocalMissing = true): void {
    applied((ctx) => mergeHistoryPage(ctx, { applyFrame: deps.applyFrame }, page, { since, keepLocalMissing }));
  }

  const current = (generation: number) => !state.disposed && state.generation === generation;

  async function loadInitial(load: { keepLocalMissing?: boolean } = {}): Promise<void> {
    if (state.disposed) return;
    const generation = state.generation;
    applied((ctx) => setScalar(ctx, "loadingInitial", true));
    const before = { meta: deps.writes("meta"), stats: deps.writes("stats"), busy: deps.writes("busy"), todos: deps.writes("todos") };
    const since = state.sequence.counter;
    const [record, page] = await Promise.allSettled([
      deps.request("session:initial", (signal) => options.sessionFn(state.sessionId, signal)),
      deps.request("messages:initial", (signal) => options.fetchLastPage(state.sessionId, signal)),
    ]);
    if (!current(generation)) return;
    if (record.status === "fulfilled" && isRecord(record.value)) {
      const value = record.value;
      applied((ctx) => {
        // Fields an event wrote meanwhile are newer; the rest of the record (its title) still counts.
        setScalar(ctx, "meta", deps.writes("meta") === before.meta ? value : { ...value, ...(state.meta ?? {}) });
        if (deps.writes("stats") === before.stats) setScalar(ctx, "stats", value.stats ?? null);
        if (deps.writes("busy") === before.busy && typeof value.status === "string") setScalar(ctx, "busy", value.status === "busy");
      });
    }
    if (page.status === "fulfilled") {
      mergePage(page.value, since, load.keepLocalMissing ?? true);
      deps.setGapFlag(false);
      const answer = isRecord(page.value) ? page.value : {};
      if (answer.busy === true && deps.writes("busy") === before.busy) {
        applied((ctx) => {
          setScalar(ctx, "busy", true);
          const turnStartedAt = typeof answer.turnStartedAt === "number" ? answer.turnStartedAt : null;
          if (turnStartedAt !== null) setScalar(ctx, "turnStartedAt", turnStartedAt);
          if (state.busySince === null) setScalar(ctx, "busySince", turnStartedAt ?? options.now());
        });
      }
      if (!state.busy && !state.sending) deps.checkOrphanedSend();
    } else {
      deps.setGapFlag(true);
    }
    applied((ctx) => setScalar(ctx, "loadingInitial", false));
    try {
      const todos = await deps.request("todos:initial", (signal) => options.todosFn(state.sessionId, signal));
      const value = isRecord(todos) ? todos.todos : todos;
      if (current(generation) && deps.writes("todos") === before.todos && Array.isArray(value)) applied((ctx) => setScalar(ctx, "todos", value));
    } catch {
      // The todo list stays as the events left it.
    }
    if (current(generation)) await deps.replayPendingInteractions().catch(() => false);
  }

  /** Settled messages the store holds: what a reload after a stale cursor must bring back. */
  function settledCount(): number {
    let settled = 0;
    for (const message of state.messages.values()) {
      if (!message.id.startsWith("local_") && !message.id.startsWith("q_") && !message.pending) settled += 1;
    }
    return settled;
  }

  /** Pages combined oldest first; their views must share one key. */
  function combinePages(pages: Payload[]): Payload {
    const oldestFirst = [...pages].reverse();
    const combined: Payload = { messages: oldestFirst.flatMap((page) => list(page.messages)) };
    // The oldest page's cursor reaches further back; the newest one's would page over what is loaded.
    combined.nextCursor = pages.at(-1)?.nextCursor;
    combined.busy = pages[0]?.busy;
    if (pages[0]?.turnStartedAt !== undefined) combined.turnStartedAt = pages[0].turnStartedAt;
    for (const key of ["tools", "subagents", "labels", "compactions", "meta", "notices", "ttsr", "branchSummaries", "fallbacks"]) {
      combined[key] = oldestFirst.flatMap((page) => list(page[key]));
    }
    const views = pages.map((page) => parseViewFrame(page.view));
    if (views.length > 0 && views.every((view) => view?.kind === "snapshot")) {
      const snapshots = views as Extract<SessionViewFrame, { kind: "snapshot" }>[];
      if (new Set(snapshots.map(frameKey)).size > 1) throw new Error(EPOCH_CHANGED);
      const items = new Map<string, ViewItem>();
      for (const view of snapshots) {
        for (const entry of view.items) {
          const held = items.get(entry.message.id);
          if (!held || entry.contentVersion > held.contentVersion) items.set(entry.message.id, entry);
        }
      }
      combined.view = { ...pages[0]!.view as Payload, items: [...items.values()].sort((a, b) => a.ordinal - b.ordinal) };
    }
    return combined;
  }

  /** Reloads as many pages (or messages) as the store held, after the engine refused a cursor. */
  async function staleReload(reason: string, generation: number): Promise<void> {
    const wantMessages = settledCount();
    const wantPages = Math.max(1, state.pagesLoaded);
    const since = state.sequence.counter;
    const pages: Payload[] = [];
    let messages = 0;
    let page = await deps.request(`${reason}:last`, (signal) => options.fetchLastPage(state.sessionId, signal));
    const seen = new Set<string>();
    for (;;) {
      const answer = isRecord(page) ? page : {};
      pages.push(answer);
      messages += list(answer.messages).length;
      const cursor = nonEmptyText(answer.nextCursor);
      if (!cursor || seen.has(cursor) || pages.length >= wantPages || messages >= wantMessages) break;
      seen.add(cursor);
      page = await deps.request(`${reason}:older`, (signal) => options.fetchOlder(state.sessionId, cursor, signal));
    }
    if (!current(generation)) return;
    const combined = combinePages(pages);
    mergePage(combined, since, combined.busy === true);
    state.pagesLoaded = pages.length;
  }

  async function loadOlder(): Promise<void> {
    const cursor = state.nextCursor;
    if (!cursor || state.loadingOlder || state.disposed) return;
    const generation = state.generation;
    applied((ctx) => {
      setScalar(ctx, "loadingOlder", true);
      setScalar(ctx, "olderLoadFailed", false);
    });
    try {
      const since = state.sequence.counter;
      const page = await deps.request("messages:older", (signal) => options.fetchOlder(state.sessionId, cursor, signal));
      if (!current(generation)) return;
      const answer = isRecord(page) ? page : {};
      if (answer.nextCursor === cursor) throw new Error(CURSOR_DID_NOT_ADVANCE);
      applied((ctx) => prependOlder(ctx, answer, since));
    } catch (error) {
      if (!current(generation)) return;
      if (isApiError(error, 409, "stale_cursor")) {
        try {
          await staleReload("messages:older-stale", generation);
          deps.setGapFlag(false);
        } catch {
          deps.setGapFlag(true);
          applied((ctx) => setScalar(ctx, "olderLoadFailed", true));
        }
        return;
      }
      applied((ctx) => setScalar(ctx, "olderLoadFailed", true));
      throw error;
    } finally {
      if (current(generation)) applied((ctx) => setScalar(ctx, "loadingOlder", false));
    }
  }

  /** An older page: a view page merges as usual; otherwise its new messages go before the timeline. */
  function prependOlder(ctx: ReduceContext, page: Payload, since: number): void {
    if (parseViewFrame(page.view)?.kind === "snapshot") {
      mergeHistoryPage(ctx, { applyFrame: deps.applyFrame }, page, { since });
      state.pagesLoaded += 1;
      return;
    }
    const added: string[] = [];
    let lastUserKey: string | null = null;
    for (const raw of list(page.messages)) {
      if (!isRecord(raw) || typeof raw.id !== "string" || state.messages.has(raw.id) || !acceptsPageMessage(state, raw, since)) continue;
      const record = pageRecord(raw as Payload & { id: string }, undefined);
      if (record.role === "user") lastUserKey = record.requestKey = `message:${record.id}`;
      else if (lastUserKey !== null) record.requestKey = lastUserKey;
      state.messages.set(record.id, record);
      ctx.changes.messages.add(record.id);
      added.push(record.id);
    }
    // concat copies the (long) timeline in one block; a spread walks it entry by entry.
    state.timeline = added.map((id): TimelineEntry => ({ type: "message", id })).concat(state.timeline);
    insertHistoryMarkers(ctx, page);
    ctx.changes.structure = true;
    const nextCursor = nonEmptyText(page.nextCursor) ?? null;
    setScalar(ctx, "nextCursor", nextCursor);
    state.pagesLoaded += 1;
    state.refetchLastOnIdle = page.busy === true && nextCursor !== null;
    for (const id of mergeHistoryTools(state, historyTools(page.tools))) touchTool(ctx, id);
    mergeHistorySubagents(ctx, page.subagents, false);
    mergeHistoryLabels(ctx, page.labels, true);
  }

  /** Adds the page's history markers and places each new one in the timeline by its time; answers how many were added. */
  function insertHistoryMarkers(ctx: ReduceContext, page: Payload): number {
    const added = addHistoryMarkers(state.markers, page);
    for (const id of added) {
      ctx.changes.markers.add(id);
      const marker = state.markers.get(id)!;
      if (state.timeline.some((entry) => entry.type === "marker" && entry.id === id)) continue;
      const index = state.timeline.findIndex((entry) => timeOf(entry) > marker.ts);
      state.timeline.splice(index < 0 ? state.timeline.length : index, 0, { type: "marker", id });
      ctx.changes.structure = true;
    }
    return added.length;
  }

  function timeOf(entry: { type: string; id: string }): number {
    return entry.type === "message" ? (state.messages.get(entry.id)?.createdAt ?? 0) : (state.markers.get(entry.id)?.ts ?? 0);
  }

  /** The newest message that is neither pending, streaming nor local. */
  function lastSettledId(): string | null {
    for (let i = state.timeline.length - 1; i >= 0; i -= 1) {
      const entry = state.timeline[i]!;
      if (entry.type !== "message") continue;
      const message = state.messages.get(entry.id);
      if (message && !message.pending && !message.streaming && !message.id.startsWith("local_")) return message.id;
    }
    return null;
  }

  function hasLocalUser(): boolean {
    for (const message of state.messages.values()) if (message.role === "user" && message.id.startsWith("local_")) return true;
    return false;
  }

  async function runGapSync(force: boolean, reason: string): Promise<boolean> {
    const generation = state.generation;
    let badge: unknown = null;
    if (reason !== "audit") {
      badge = options.setTimer(() => {
        badge = null;
        if (current(generation)) applied((ctx) => setScalar(ctx, "syncing", true));
      }, options.syncingBadgeDelayMs);
    }
    const after = !inViewMode(state) && !force && !hasPendingUser(state) && !hasLocalUser() ? lastSettledId() : null;
    const since = state.sequence.counter;
    let ok = false;
    try {
      if (after) {
        try {
          const page = await deps.request("messages:gap-after", (signal) => options.fetchAfter(state.sessionId, after, signal));
          if (!current(generation)) return false;
          applied((ctx) => mergeAfterPage(ctx, isRecord(page) ? page : {}, since));
          deps.setGapFlag(false);
          ok = true;
        } catch (error) {
          if (!current(generation)) return false;
          if (!isApiError(error, 409, "stale_cursor")) throw error;
          if (state.busy || state.inFlightSend) {
            deps.setGapFlag(true);
          } else {
            await staleReload("messages:gap-stale", generation);
            deps.setGapFlag(false);
            ok = true;
          }
        }
      } else {
        const page = await deps.request("messages:gap-last", (signal) => options.fetchLastPage(state.sessionId, signal));
        if (!current(generation)) return false;
        mergePage(page, since);
        deps.setGapFlag(false);
        applied((ctx) => setScalar(ctx, "olderLoadFailed", false));
        ok = true;
      }
    } catch {
      if (current(generation)) deps.setGapFlag(true);
      ok = false;
    } finally {
      if (badge !== null) options.clearTimer(badge);
      if (!state.disposed) applied((ctx) => setScalar(ctx, "syncing", state.view.needsSync));
    }
    return ok;
  }

  /** Messages after the last settled one, merged as finished messages among the live ones. */
  function mergeAfterPage(ctx: ReduceContext, page: Payload, since: number): void {
    for (const raw of list(page.messages)) {
      if (isRecord(raw) && acceptsPageMessage(state, raw, since)) mergeMessage(ctx, raw, true);
    }
    for (const id of mergeHistoryTools(state, historyTools(page.tools))) touchTool(ctx, id);
    mergeHistorySubagents(ctx, page.subagents, false);
    mergeHistoryLabels(ctx, page.labels, true);
    const addedMarkers = insertHistoryMarkers(ctx, page);
    if (state.view.ready && addedMarkers > 0) projectView(ctx, true);
  }

  function syncGap(force = false, reason = "unknown"): Promise<boolean> {
    if (state.disposed) return Promise.resolve(false);
    if (gap.running) {
      const follow = gap.follow;
      gap.follow = {
        force: (follow?.force ?? false) || force,
        reason: !follow || (follow.reason === "audit" && reason !== "audit") ? reason : follow.reason,
      };
      return gap.running;
    }
    const run = (async () => {
      let ok = await runGapSync(force, reason);
      while (gap.follow && !state.disposed) {
        const next = gap.follow;
        gap.follow = null;
        ok = (await runGapSync(next.force, next.reason)) && ok;
      }
      return ok;
    })().finally(() => {
      gap.running = null;
    });
    gap.running = run;
    return run;
  }

  async function refetchLastPage(): Promise<void> {
    if (state.disposed) return;
    state.refetchLastOnIdle = false;
    const generation = state.generation;
    const since = state.sequence.counter;
    try {
      const page = await deps.request("messages:last-on-idle", (signal) => options.fetchLastPage(state.sessionId, signal));
      if (!current(generation)) return;
      mergePage(page, since);
      deps.setGapFlag(false);
    } catch {
      if (current(generation)) deps.setGapFlag(true);
    }
  }

  return { loadInitial, loadOlder, syncGap, refetchLastPage, mergePage };
}
