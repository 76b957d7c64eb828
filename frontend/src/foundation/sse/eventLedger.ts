// Orders, de-duplicates and bounds the frames of one event stream, applies them to sinks with
// per-sink receipts, and tells its owner through a resync request when its view of the stream
// can no longer be trusted. It never throws at the feeder: bad input ends in a resync.
import { isValidSinkList, resolvePolicy, sequenceOf, sequenceOfId } from "./ledgerConfig";
import { SseFrameReader } from "./frameReader";
import {
  RESYNC_PRIORITY,
  type EventEnvelope,
  type EventSink,
  type FrameIdentity,
  type IsolatedReceipt,
  type LedgerConfig,
  type LedgerDiagnostics,
  type LedgerFrame,
  type LedgerPolicy,
  type ReceiptState,
  type ResumePoint,
  type ResyncReason,
  type ResyncRequest,
} from "./ledgerTypes";
import { utf8ByteLength } from "./utf8";

interface Entry {
  key: string;
  seq: number | undefined;
  bytes: number;
  sinks: EventSink[];
  frame: LedgerFrame;
  identity: FrameIdentity;
  controller: AbortController;
  receipts: Map<string, ReceiptState>;
  complete: boolean;
  aborted: boolean;
  failure: unknown;
  running: Promise<void> | null;
}

const BARRIER_REASONS = new Set<ResyncReason>(["capacity", "invalid_frame", "gap", "stream_reset"]);

export type EventLedger = ReturnType<typeof createEventLedger>;

export function createEventLedger(config: LedgerConfig) {
  if (!config || typeof config.scope !== "string") throw new Error("Event scope is required");
  if (Array.isArray(config.sinks)) {
    if (!isValidSinkList(config.sinks)) throw new Error("Unique event sinks are required");
    if (config.sinks.length === 0) throw new Error("Static event sinks are required");
  } else if (typeof config.sinks !== "function") {
    throw new Error("Static event sinks are required");
  }
  const policy: LedgerPolicy = resolvePolicy(config.policy);
  const scope = config.scope;
  const clock = config.clock ?? Date.now;
  const reader = new SseFrameReader(policy.maxFrameBytes);

  let closed = false;
  let boot: string | null = null;
  let advertisedHead = 0;
  let committedCursor = 0;
  let requiredCursor = 0;
  let connectionGeneration = 0;
  let lastFrameAt: number | null = null;
  let degraded = false;
  let untrustedLive = false;
  let discardedThrough = 0;
  let barrier: number | null = null;
  let lastHeartbeat: LedgerDiagnostics["lastHeartbeat"] = null;
  let lastBaseline: LedgerDiagnostics["lastBaseline"] = null;
  let resyncGeneration = 0;
  let resumable = true;
  let resyncPending = false;
  let cursorUnknown = false;
  let sequencedSeen = false;
  let unsequencedSeen = false;
  let contiguityMark: number | null = null;
  let lastUntrustedGeneration = -1;
  let inflight: ResyncReason | null = null;
  let queued: ResyncReason | null = null;
  let ordinal = 0;
  let observation = 0;
  let pendingBytes = 0;
  const pending: Entry[] = [];
  const pendingByKey = new Map<string, Entry>();
  const isolated = new Map<string, IsolatedReceipt>();

  // ---- resync ---------------------------------------------------------------------------

  function unknownSinks(): string[] {
    const ids = new Set<string>();
    for (const entry of pending) for (const [id, state] of entry.receipts) if (state === "unknown") ids.add(id);
    for (const record of isolated.values()) for (const [id, state] of record.sinks) if (state === "unknown") ids.add(id);
    return [...ids];
  }

  function requestResync(reason: ResyncReason, cursor?: number, baselineSequence?: number, unknownCursor = false): void {
    if (closed) return;
    degraded = true;
    resyncPending = true;
    let setFirstBarrier = false;
    if (BARRIER_REASONS.has(reason) && barrier === null) {
      ordinal += 1;
      barrier = ordinal;
      setFirstBarrier = true;
    }
    if (unknownCursor) cursorUnknown = true;
    const before = requiredCursor;
    requiredCursor = Math.max(requiredCursor, committedCursor, cursor ?? advertisedHead);
    const raised = requiredCursor > before;
    if (inflight !== null) {
      const worthQueueing =
        reason === "boot_changed" ||
        reason === "stream_reset" ||
        raised ||
        setFirstBarrier ||
        reason === "invalid_frame" ||
        reason === "sink_failed" ||
        (inflight === "baseline" && reason !== "baseline");
      if (worthQueueing && (queued === null || RESYNC_PRIORITY[reason] >= RESYNC_PRIORITY[queued])) {
        queued = reason;
        resyncGeneration += 1;
      }
      return;
    }
    sendResync(reason, baselineSequence);
  }

  function sendResync(reason: ResyncReason, baselineSequence?: number): void {
    resyncGeneration += 1;
    inflight = reason;
    const request: ResyncRequest = {
      reason,
      scope,
      boot,
      advertisedHead,
      committedCursor,
      requiredCursor,
      generation: resyncGeneration,
      unknownSinks: unknownSinks(),
    };
    if (reason === "baseline" && baselineSequence !== undefined) request.baselineSequence = baselineSequence;
    let outcome: unknown;
    try {
      outcome = config.onResync?.(request);
    } catch {
      degraded = true;
    }
    Promise.resolve(outcome)
      .catch(() => {
        degraded = true;
      })
      .finally(() => {
        inflight = null;
        const next = queued;
        queued = null;
        if (next !== null && !closed) requestResync(next);
      });
  }

  // ---- entries ----------------------------------------------------------------------------

  function isolate(entry: Entry): void {
    const kept: Array<[string, ReceiptState]> = [];
    for (const sink of entry.sinks) {
      const state = entry.receipts.get(sink.id);
      if (state === undefined) continue;
      if (state === "unknown" || !sink.idempotent) kept.push([sink.id, state === "inflight" ? "unknown" : state]);
    }
    if (kept.length === 0) return;
    const record: IsolatedReceipt = { key: entry.key, boot: entry.identity.boot, ordinal: entry.identity.ordinal, sinks: kept };
    if (entry.seq !== undefined) record.seq = entry.seq;
    isolated.set(entry.key, record);
  }

  function abortEntry(entry: Entry): void {
    entry.aborted = true;
    entry.controller.abort();
  }

  function dropAllPending(isolateWhich: (entry: Entry) => boolean): void {
    for (const entry of pending) {
      if (isolateWhich(entry)) isolate(entry);
      abortEntry(entry);
    }
    pending.length = 0;
    pendingByKey.clear();
    pendingBytes = 0;
  }

  function stillValid(entry: Entry): boolean {
    return !closed && !entry.aborted && entry.identity.scope === scope && entry.identity.boot === boot;
  }

  async function runSink(entry: Entry, sink: EventSink): Promise<void> {
    let attempts = 0;
    for (;;) {
      const state = entry.receipts.get(sink.id);
      if (state === "success" || (state === "unknown" && !sink.idempotent)) return;
      entry.receipts.set(sink.id, "inflight");
      try {
        await sink.apply(entry.frame, entry.identity);
        if (stillValid(entry)) entry.receipts.set(sink.id, "success");
        return;
      } catch (error) {
        entry.receipts.set(sink.id, "unknown");
        entry.failure = error;
        if (!stillValid(entry)) return;
        if (!sink.idempotent || attempts >= policy.idempotentSinkRetries) {
          requestResync("sink_failed", entry.seq);
          return;
        }
        attempts += 1;
      }
    }
  }

  function markIfComplete(entry: Entry): void {
    if (entry.complete || entry.aborted) return;
    if (entry.sinks.every((sink) => entry.receipts.get(sink.id) === "success")) {
      entry.complete = true;
      commit();
    }
  }

  function runEntry(entry: Entry): Promise<void> {
    entry.failure = undefined;
    const runs = entry.sinks.map((sink) => runSink(entry, sink));
    markIfComplete(entry);
    const running = Promise.all(runs).then(() => {
      if (entry.running === running) entry.running = null;
      markIfComplete(entry);
    });
    entry.running = running;
    return running;
  }

  function commit(): void {
    while (pending.length > 0) {
      const head = pending[0]!;
      if (!head.complete || (barrier !== null && head.identity.ordinal >= barrier)) return;
      pending.shift();
      pendingByKey.delete(head.key);
      pendingBytes -= head.bytes;
      if (head.identity.boot === boot && head.seq !== undefined) {
        committedCursor = Math.max(committedCursor, head.seq);
        if (untrustedLive && !unsequencedSeen && head.seq > discardedThrough) resumable = true;
      }
    }
  }

  // ---- frames -----------------------------------------------------------------------------

  function parseEnvelope(frame: LedgerFrame): EventEnvelope | "drop" | "invalid" {
    let data = frame.data;
    if (typeof data === "string") {
      try {
        data = JSON.parse(data);
      } catch {
        return frame.event === "ping" ? "drop" : "invalid";
      }
    }
    if (!data || typeof data !== "object" || Array.isArray(data)) return "invalid";
    return data as EventEnvelope;
  }

  function acceptBaseline(frame: LedgerFrame, envelope: EventEnvelope, seq: number | undefined): void {
    const frameBoot = typeof envelope.boot === "string" && envelope.boot !== "" ? envelope.boot : null;
    if (frameBoot !== null && frameBoot !== boot) {
      const knewBoot = boot !== null;
      dropAllPending(() => true);
      boot = frameBoot;
      requiredCursor = 0;
      discardedThrough = 0;
      untrustedLive = false;
      barrier = null;
      cursorUnknown = false;
      committedCursor = 0;
      sequencedSeen = false;
      contiguityMark = null;
      advertisedHead = seq ?? 0;
      resumable = true;
      unsequencedSeen = false;
      requestResync(knewBoot ? "boot_changed" : "baseline", seq, seq);
    } else if (frameBoot !== null) {
      if (seq !== undefined) advertisedHead = Math.max(advertisedHead, seq);
    } else {
      requestResync("baseline", seq, seq);
    }
    if (policy.expectContiguous && contiguityMark === null && seq !== undefined) contiguityMark = seq;
    const kind = envelope.type;
    if (
      frame.event !== "checkpoint" &&
      (frame.event === "ping" || kind === "server.heartbeat" || kind === "server.connected") &&
      typeof envelope.boot === "string" &&
      envelope.boot !== "" &&
      envelope.boot.trim() === envelope.boot &&
      seq !== undefined
    ) {
      observation += 1;
      lastBaseline = { connectionGeneration, boot: envelope.boot, seq, observation };
    }
  }

  function acceptHeartbeat(envelope: EventEnvelope, seq: number | undefined): void {
    ordinal += 1;
    const frameBoot = typeof envelope.boot === "string" && envelope.boot !== "" ? envelope.boot : boot;
    lastHeartbeat = { connectionGeneration, boot: frameBoot, ordinal, ...(seq !== undefined ? { seq } : {}) };
    if (seq === undefined) return;
    advertisedHead = Math.max(advertisedHead, seq);
    const behind = seq > committedCursor && pending.length === 0;
    if (behind && (!resyncPending || (seq > requiredCursor && seq > discardedThrough))) requestResync("gap", seq);
  }

  function newestPendingSeq(): number {
    let newest = -1;
    for (const entry of pending) if (entry.identity.boot === boot && entry.seq !== undefined) newest = Math.max(newest, entry.seq);
    return newest;
  }

  function receiptCount(): number {
    let count = 0;
    for (const entry of pending) count += entry.sinks.length;
    for (const record of isolated.values()) count += record.sinks.length;
    return count;
  }

  function acceptFrame(frame: LedgerFrame, generation: number = connectionGeneration): Promise<void> {
    if (closed || generation !== connectionGeneration) return Promise.resolve();
    lastFrameAt = clock();

    let seq = sequenceOfId(frame.id);
    let bytes: number;
    try {
      if (frame.data && typeof frame.data === "object") {
        const own = sequenceOf((frame.data as EventEnvelope).seq);
        if (own !== undefined) seq = own;
      }
      bytes = utf8ByteLength(typeof frame.data === "string" ? frame.data : (JSON.stringify(frame.data) ?? ""));
    } catch {
      requestResync("invalid_frame", seq, undefined, seq === undefined);
      return Promise.resolve();
    }
    if (bytes > policy.maxFrameBytes) {
      requestResync("invalid_frame", seq, undefined, seq === undefined);
      return Promise.resolve();
    }

    const envelope = parseEnvelope(frame);
    if (envelope === "drop") return Promise.resolve();
    if (envelope === "invalid") {
      requestResync("invalid_frame", seq, undefined, seq === undefined);
      return Promise.resolve();
    }

    const kind = envelope.type;
    const ownSeq = sequenceOf(envelope.seq);
    seq = ownSeq !== undefined ? ownSeq : kind === "queue.snapshot" ? undefined : sequenceOfId(frame.id);

    if (envelope.baseline === true) {
      acceptBaseline(frame, envelope, seq);
      return Promise.resolve();
    }
    if (kind === "stream.reset") {
      resumable = false;
      requestResync("stream_reset");
      return Promise.resolve();
    }
    if (frame.event === "ping" || kind === "server.heartbeat") {
      acceptHeartbeat(envelope, seq);
      return Promise.resolve();
    }
    if (typeof kind !== "string") {
      requestResync("invalid_frame", seq);
      return Promise.resolve();
    }

    if (seq === undefined) {
      if (!(kind === "queue.snapshot" && boot !== null)) {
        resumable = false;
        unsequencedSeen = true;
      }
    } else if (seq <= committedCursor || seq <= discardedThrough) {
      return Promise.resolve();
    }

    const key = seq !== undefined ? `${boot ?? "legacy"}:${seq}` : `${connectionGeneration}:unsequenced:${ordinal + 1}`;
    if (isolated.has(key)) {
      degraded = true;
      return Promise.resolve();
    }
    const existing = pendingByKey.get(key);
    if (existing) {
      if (existing.failure !== undefined && existing.running === null) return runEntry(existing);
      return existing.running ?? Promise.resolve();
    }

    if (policy.expectContiguous && seq !== undefined) {
      const base = Math.max(contiguityMark ?? -1, newestPendingSeq(), committedCursor);
      if (sequencedSeen && seq > base + 1) {
        requestResync("gap", seq);
        return Promise.resolve();
      }
      contiguityMark = Math.max(contiguityMark ?? seq, seq);
    }

    let sinks: EventSink[];
    try {
      const list = typeof config.sinks === "function" ? config.sinks(envelope) : config.sinks;
      if (!isValidSinkList(list)) throw new Error("Unique event sinks are required");
      sinks = list;
    } catch {
      requestResync("invalid_frame", seq);
      return Promise.resolve();
    }

    if (
      pending.length >= policy.maxPending ||
      receiptCount() + sinks.length > policy.maxReceipts ||
      pendingBytes + bytes > policy.maxPendingBytes
    ) {
      // Aim the resync at least at the dropped frame so recovery brings it back.
      requestResync("capacity", seq !== undefined ? Math.max(seq, advertisedHead) : undefined);
      return Promise.resolve();
    }

    ordinal += 1;
    const controller = new AbortController();
    const identity: FrameIdentity = { scope, boot, connectionGeneration, ordinal, signal: controller.signal };
    if (seq !== undefined) {
      identity.seq = seq;
      sequencedSeen = true;
    }
    const entry: Entry = {
      key,
      seq,
      bytes,
      sinks,
      frame: { ...frame, data: envelope },
      identity,
      controller,
      receipts: new Map(),
      complete: false,
      aborted: false,
      failure: undefined,
      running: null,
    };
    pending.push(entry);
    pendingByKey.set(key, entry);
    pendingBytes += bytes;
    return runEntry(entry);
  }

  // ---- public ---------------------------------------------------------------------------

  return {
    acceptFrame,

    /** Runs the reader over one chunk and accepts every frame it yields. */
    async feedChunk(chunk: string | Uint8Array, generation: number = connectionGeneration, final = false): Promise<void> {
      if (closed || generation !== connectionGeneration) return;
      let frames;
      try {
        frames = reader.feed(chunk, final);
      } catch {
        requestResync("invalid_frame", undefined, undefined, true);
        return;
      }
      await Promise.all(frames.map((frame) => acceptFrame(frame, generation)));
    },

    beginConnection(): ResumePoint | undefined {
      connectionGeneration += 1;
      contiguityMark = policy.expectContiguous && sequencedSeen ? committedCursor : null;
      lastHeartbeat = null;
      lastBaseline = null;
      reader.reset();
      if (closed) return undefined;
      return resumable && boot !== null && committedCursor > 0 ? { boot, lastSeq: committedCursor } : undefined;
    },

    get connectionGeneration() {
      return connectionGeneration;
    },

    async settledApplications(): Promise<void> {
      while (pending.some((entry) => entry.running)) {
        await Promise.all(pending.map((entry) => entry.running));
      }
    },

    startUntrustedLiveEpoch({ generation, boot: epochBoot }: { generation: number; boot: string | null }): boolean {
      if (closed || !degraded) return false;
      if (generation !== resyncGeneration || generation <= lastUntrustedGeneration || epochBoot !== boot) return false;
      const unstarted = pending.some((entry) => entry.sinks.some((sink) => !sink.idempotent && !entry.receipts.has(sink.id)));
      if (unstarted) return false;
      lastUntrustedGeneration = generation;
      discardedThrough = Math.max(discardedThrough, committedCursor, requiredCursor, newestPendingSeqAnyBoot());
      dropAllPending((entry) => !entry.complete);
      committedCursor = 0;
      barrier = null;
      cursorUnknown = false;
      sequencedSeen = false;
      unsequencedSeen = false;
      resumable = false;
      untrustedLive = true;
      resyncPending = true;
      degraded = true;
      connectionGeneration += 1;
      contiguityMark = null;
      lastHeartbeat = null;
      lastBaseline = null;
      reader.reset();
      return true;
    },

    diagnostics(): LedgerDiagnostics {
      return {
        scope,
        boot,
        advertisedHead,
        committedCursor,
        lastHeartbeat,
        lastBaseline,
        connectionGeneration,
        lastFrameAt,
        degraded,
        untrustedLive,
        discardedThrough,
        admissionBarrierOrdinal: barrier,
        pending: pending.length,
        pendingBytes,
        receipts: receiptCount(),
        isolatedReceipts: [...isolated.values()].map((record) => ({ ...record, sinks: [...record.sinks] })),
        resyncGeneration,
        resyncInFlight: inflight !== null,
        unknownSinks: unknownSinks(),
      };
    },

    /** Whether a resync request may not reach the exact cursor (framing lost the position). */
    get cursorUnknown() {
      return cursorUnknown;
    },

    close(reason = "closed"): void {
      if (closed) return;
      for (const entry of pending) {
        for (const sink of entry.sinks) {
          if (!sink.idempotent && entry.receipts.get(sink.id) === "inflight") {
            entry.receipts.set(sink.id, "unknown");
            degraded = true;
          }
        }
        entry.aborted = true;
        entry.controller.abort(reason);
      }
      closed = true;
      reader.reset();
    },
  };

  function newestPendingSeqAnyBoot(): number {
    let newest = 0;
    for (const entry of pending) if (entry.seq !== undefined) newest = Math.max(newest, entry.seq);
    return newest;
  }
}
