// The queue of pending friend sends. A staged send shows at once as a row ("saving"), is stored
// encrypted when persistence is on (writes run one after another), then goes to the daemon: at
// most 4 deliveries at once and one per conversation and owner revision. The row stays until the
// conversation's own message list shows the delivered message (`reconcile`). An owner change
// resets everything and raises the generation, so late results of the old owner are ignored.
import { createSignal } from "solid-js";
import { ownerGeneration, ownerSubjectKey } from "../../foundation/engine/owner";
import { friendCommand, friendReception } from "../bridge/entryPoints";
import { FriendBridgeError, isPlainRecord } from "../protocol";
import { friendErrorTextKey, type FriendTextKey } from "../texts";
import { newConversationTarget, type PendingSend } from "./pendingRecord";
import { currentPendingScope, isPendingPersistenceOn, removeStoredPendingSend, storePendingSend } from "./pendingStorage";

export type PendingPhase = "saving" | "queued" | "sending" | "accepted" | "failed";

export interface PendingRow {
  id: string;
  conversation: string;
  text: string;
  createdAt: number;
  files: Array<{ name: string; size: number }>;
  failed?: true;
  phase: PendingPhase;
  error?: FriendTextKey;
  requestId?: string;
}

export interface StagedSend {
  saved: Promise<void>;
  finished: Promise<void>;
}

export const FRIEND_OUTBOX_LIMIT = 100;
export const MAX_CONCURRENT_DELIVERIES = 4;
export const PENDING_REVIEW_AGE_MS = 86_400_000;
export const PENDING_FUTURE_SLACK_MS = 30_000;
const TARGET_SESSION_MISSING = "friend_target_session_missing";

const [rows, setRows] = createSignal<readonly PendingRow[]>([]);
/** The rows the conversations draw, in insertion order (payloads left out). */
export const localFriendSends = rows;
export const setLocalFriendSends = setRows;

interface Entry {
  item: PendingSend;
  row: PendingRow;
  settle: () => void;
  finished: Promise<void>;
}

interface Job {
  entry: Entry;
  scope: string;
  ownerRevision: number;
  generation: number;
}

/** A write that found the owner gone or changed; it carries no code, so it reads as the generic error. */
const staleWrite = () => new Error("stale_owner_context");

function finishedSignal(): { settle: () => void; finished: Promise<void> } {
  let settle!: () => void;
  const finished = new Promise<void>((resolve) => {
    settle = resolve;
  });
  return { settle, finished };
}

const errorCode = (error: unknown) => (isPlainRecord(error) || error instanceof Error ? (error as { code?: unknown }).code : undefined);

/** One delivery: the command of that kind, or the reception `send` with its one resend to a new session. */
async function transport(item: PendingSend): Promise<unknown> {
  const { kind, body } = item.payload;
  if (kind === "send" || kind === "reply") return friendCommand(kind, body as never);
  const target = body.target;
  const continuing = isPlainRecord(target) && target.mode === "continue";
  let answer: unknown;
  try {
    answer = await friendReception("send", body);
  } catch (error) {
    if (!continuing || errorCode(error) !== TARGET_SESSION_MISSING) throw error;
    answer = null;
  }
  const missing = answer === null || (isPlainRecord(answer) && answer.rejectionCode === TARGET_SESSION_MISSING);
  if (!continuing || !missing) return answer;
  const workspaceId = typeof target.workspaceId === "string" ? target.workspaceId : null;
  return friendReception("send", { ...body, idempotencyKey: `${String(body.idempotencyKey)}-new`, target: newConversationTarget(workspaceId) });
}

export class FriendSendQueue {
  private entries = new Map<string, Entry>();
  private jobs: Job[] = [];
  private running = 0;
  private busy = new Set<string>();
  private generation = 0;
  private writeChain: Promise<unknown> = Promise.resolve();

  private publish(): void {
    setRows([...this.entries.values()].map((entry) => ({ ...entry.row, files: entry.row.files.map((file) => ({ ...file })) })));
  }

  private add(item: PendingSend, phase: PendingPhase, error?: FriendTextKey): Entry {
    const { payload: _payload, ...fields } = item;
    const row: PendingRow = { ...structuredClone(fields), phase, ...(error ? { error } : {}) };
    const entry: Entry = { item, row, ...finishedSignal() };
    this.entries.set(item.id, entry);
    return entry;
  }

  private fail(entry: Entry, error: FriendTextKey): void {
    entry.row.phase = "failed";
    entry.row.error = error;
    entry.row.failed = true;
    entry.item.failed = true;
  }

  private isCurrent(entry: Entry, generation: number, ownerRevision: number, scope: string | null): boolean {
    return this.entries.get(entry.item.id) === entry && this.generation === generation && ownerGeneration() === ownerRevision && ownerSubjectKey() === scope;
  }

  /** Adds a row and starts its save; raises "friend_outbox_full" at 100 rows. */
  stage(item: PendingSend): StagedSend {
    if (this.entries.size >= FRIEND_OUTBOX_LIMIT) throw new FriendBridgeError("friend_outbox_full", 409);
    const copy = structuredClone(item);
    delete copy.failed;
    const entry = this.add(copy, "saving");
    this.publish();
    return { saved: this.save(entry), finished: entry.finished };
  }

  enqueue(item: PendingSend): Promise<void> {
    return this.stage(item).finished;
  }

  /** Stores the entry (when persistence is on) after the writes before it, then schedules it. */
  private save(entry: Entry): Promise<void> {
    const scope = ownerSubjectKey();
    const ownerRevision = ownerGeneration();
    const generation = this.generation;
    const write = this.writeChain.then(async () => {
      if (!scope || !this.isCurrent(entry, generation, ownerRevision, scope)) throw staleWrite();
      if (isPendingPersistenceOn()) await storePendingSend(this.plainRecord(entry));
    });
    this.writeChain = write.catch(() => undefined);
    return write.then(
      () => {
        if (this.isCurrent(entry, generation, ownerRevision, scope)) this.schedule(entry);
        else entry.settle();
      },
      (error: unknown) => {
        if (this.entries.get(entry.item.id) === entry && this.generation === generation && ownerGeneration() === ownerRevision) {
          this.fail(entry, friendErrorTextKey(error));
          this.publish();
        }
        entry.settle();
        throw error;
      },
    );
  }

  private plainRecord(entry: Entry): PendingSend {
    const { id, conversation, text, createdAt, files, payload } = entry.item;
    return { id, conversation, text, createdAt, files, payload, ...(entry.row.phase === "failed" ? { failed: true as const } : {}) };
  }

  private schedule(entry: Entry): void {
    const scope = ownerSubjectKey();
    if (!scope) {
      this.entries.delete(entry.item.id);
      this.publish();
      entry.settle();
      return;
    }
    this.jobs.push({ entry, scope, ownerRevision: ownerGeneration(), generation: this.generation });
    this.pump();
  }

  private pump(): void {
    while (this.running < MAX_CONCURRENT_DELIVERIES) {
      const index = this.jobs.findIndex((job) => !this.busy.has(`${job.ownerRevision}\n${job.entry.item.conversation}`));
      if (index < 0) return;
      const job = this.jobs.splice(index, 1)[0]!;
      if (job.generation !== this.generation || job.ownerRevision !== ownerGeneration() || job.scope !== ownerSubjectKey()) {
        job.entry.settle();
        continue;
      }
      this.busy.add(`${job.ownerRevision}\n${job.entry.item.conversation}`);
      this.running += 1;
      job.entry.row.phase = "sending";
      this.publish();
      void this.deliver(job);
    }
  }

  private async deliver(job: Job): Promise<void> {
    const { entry } = job;
    const storageScope = currentPendingScope();
    const unchanged = () => this.isCurrent(entry, job.generation, job.ownerRevision, job.scope);
    try {
      const answer = await transport(entry.item);
      if (!unchanged()) return;
      const record = isPlainRecord(answer) ? answer : {};
      if (typeof record.requestId !== "string" || record.requestId === "") throw new FriendBridgeError("invalid_response", 502);
      if (record.state === "rejected" || record.state === "expired") {
        const code = typeof record.rejectionCode === "string" && record.rejectionCode ? record.rejectionCode : "friend_request_failed";
        this.fail(entry, friendErrorTextKey({ code }));
      } else {
        entry.row.phase = "accepted";
        entry.row.requestId = record.requestId;
        if (typeof record.createdAt === "number" && Number.isFinite(record.createdAt)) entry.row.createdAt = record.createdAt;
      }
      this.publish();
      removeStoredPendingSend(entry.item.id, storageScope).catch(() => undefined);
    } catch (error) {
      if (!unchanged()) return;
      this.fail(entry, friendErrorTextKey(error));
      this.publish();
      if (isPendingPersistenceOn()) storePendingSend(this.plainRecord(entry)).catch(() => undefined);
    } finally {
      if (job.generation === this.generation) {
        this.busy.delete(`${job.ownerRevision}\n${entry.item.conversation}`);
        this.running -= 1;
      }
      entry.settle();
      this.pump();
    }
  }

  /** Sends a failed row again; both promises are already settled when the row is missing or not failed. */
  retryStage(id: string): StagedSend {
    const entry = this.entries.get(id);
    if (!entry || entry.row.phase !== "failed") return { saved: Promise.resolve(), finished: Promise.resolve() };
    delete entry.row.failed;
    delete entry.row.error;
    delete entry.item.failed;
    entry.row.phase = "queued";
    Object.assign(entry, finishedSignal());
    this.publish();
    return { saved: this.save(entry), finished: entry.finished };
  }

  retry(id: string): Promise<void> {
    return this.retryStage(id).finished;
  }

  /** Drops a failed row and its stored record. */
  discard(id: string): void {
    const entry = this.entries.get(id);
    if (!entry || entry.row.phase !== "failed") return;
    this.entries.delete(id);
    this.publish();
    removeStoredPendingSend(id).catch(() => undefined);
  }

  /** Drops the rows a freshly loaded page of the conversation shows as delivered. */
  reconcile(conversation: string, messages: readonly unknown[]): void {
    const page = messages.filter(isPlainRecord);
    const outgoing = page.filter((message) => message.direction === "out");
    const requestIds = new Set(outgoing.map((message) => message.requestId).filter((value) => typeof value === "string" && value));
    const clientKeys = new Set(outgoing.map((message) => message.clientRequestKey).filter((value) => typeof value === "string" && value));
    const times = page.map((message) => timeOf(message.createdAt)).filter((time) => Number.isFinite(time));
    const oldest = times.length ? Math.min(...times) : Number.NaN;
    const dropped: string[] = [];
    for (const entry of this.entries.values()) {
      const row = entry.row;
      if (row.conversation !== conversation) continue;
      const shown = (row.requestId !== undefined && requestIds.has(row.requestId)) || clientKeys.has(row.id);
      const superseded = row.phase === "accepted" && Number.isFinite(oldest) && row.createdAt < oldest;
      if (shown || superseded) dropped.push(row.id);
    }
    if (!dropped.length) return;
    for (const id of dropped) {
      this.entries.delete(id);
      removeStoredPendingSend(id).catch(() => undefined);
    }
    this.publish();
  }

  /** Re-creates the row of a stored send; answers false when it was skipped. */
  restore(record: PendingSend, now = Date.now()): boolean {
    if (this.entries.has(record.id) || this.entries.size >= FRIEND_OUTBOX_LIMIT) return false;
    const item = structuredClone(record);
    const needsReview = now - item.createdAt > PENDING_REVIEW_AGE_MS || item.createdAt > now + PENDING_FUTURE_SLACK_MS;
    if (needsReview || item.failed) {
      const entry = this.add(item, "failed");
      this.fail(entry, needsReview ? "pendingNeedsReview" : "error");
      entry.settle();
      this.publish();
      return true;
    }
    const entry = this.add(item, "queued");
    this.publish();
    this.schedule(entry);
    return true;
  }

  /** Empties rows and jobs and ignores every late result (owner change). */
  reset(): void {
    this.generation += 1;
    for (const entry of this.entries.values()) entry.settle();
    for (const job of this.jobs) job.entry.settle();
    this.entries.clear();
    this.jobs = [];
    this.running = 0;
    this.busy.clear();
    this.writeChain = Promise.resolve();
    this.publish();
  }
}

function timeOf(value: unknown): number {
  if (typeof value === "number") return value;
  if (typeof value === "string") return Date.parse(value);
  return Number.NaN;
}

/** The page's one queue. */
export const friendSendQueue = new FriendSendQueue();
