// Shapes shared by the event ledger and the code that feeds it.

export interface LedgerFrame {
  event: string;
  /** Text as received; replaced by the parsed envelope before sinks see the frame. */
  data: unknown;
  id?: string;
  retryMs?: number;
}

export interface FrameIdentity {
  scope: string;
  boot: string | null;
  seq?: number;
  connectionGeneration: number;
  ordinal: number;
  signal: AbortSignal;
}

export interface EventSink {
  id: string;
  idempotent: boolean;
  apply(frame: LedgerFrame, identity: FrameIdentity): unknown;
}

export type ReceiptState = "inflight" | "success" | "unknown";

export type ResyncReason = "boot_changed" | "stream_reset" | "invalid_frame" | "capacity" | "gap" | "sink_failed" | "baseline";

export const RESYNC_PRIORITY: Readonly<Record<ResyncReason, number>> = Object.freeze({
  boot_changed: 5,
  stream_reset: 4,
  invalid_frame: 3,
  capacity: 2,
  gap: 2,
  sink_failed: 1,
  baseline: 0,
});

export interface ResyncRequest {
  reason: ResyncReason;
  scope: string;
  boot: string | null;
  advertisedHead: number;
  committedCursor: number;
  requiredCursor: number;
  generation: number;
  unknownSinks: string[];
  baselineSequence?: number;
}

export interface LedgerPolicy {
  expectContiguous: boolean;
  maxPending: number;
  maxReceipts: number;
  maxPendingBytes: number;
  maxFrameBytes: number;
  idempotentSinkRetries: number;
}

export const DEFAULT_LEDGER_POLICY: Readonly<LedgerPolicy> = Object.freeze({
  expectContiguous: false,
  maxPending: 512,
  maxReceipts: 2048,
  maxPendingBytes: 64 * 1024 * 1024,
  maxFrameBytes: 64 * 1024 * 1024,
  idempotentSinkRetries: 0,
});

export type EventEnvelope = Record<string, unknown> & {
  seq?: unknown;
  type?: unknown;
  boot?: unknown;
  baseline?: unknown;
};

export interface LedgerConfig {
  scope: string;
  sinks: EventSink[] | ((envelope: EventEnvelope) => EventSink[]);
  onResync?: (request: ResyncRequest) => unknown;
  policy?: Partial<LedgerPolicy>;
  clock?: () => number;
}

export interface IsolatedReceipt {
  key: string;
  boot: string | null;
  seq?: number;
  ordinal: number;
  sinks: Array<[string, ReceiptState]>;
}

export interface LedgerDiagnostics {
  scope: string;
  boot: string | null;
  advertisedHead: number;
  committedCursor: number;
  lastHeartbeat: { connectionGeneration: number; boot: string | null; seq?: number; ordinal: number } | null;
  lastBaseline: { connectionGeneration: number; boot: string; seq: number; observation: number } | null;
  connectionGeneration: number;
  lastFrameAt: number | null;
  degraded: boolean;
  untrustedLive: boolean;
  discardedThrough: number;
  admissionBarrierOrdinal: number | null;
  pending: number;
  pendingBytes: number;
  receipts: number;
  isolatedReceipts: IsolatedReceipt[];
  resyncGeneration: number;
  /** A resync was asked for and its recovery has not finished yet. */
  resyncInFlight: boolean;
  unknownSinks: string[];
}

export interface ResumePoint {
  boot: string;
  lastSeq: number;
}
