// The daemon's timer records as the timers module reads them. The daemon may send more fields;
// they are kept as given.

export type IntervalEvery = "1h" | "12h" | "24h";

export type TimerSchedule =
  | { kind: "interval"; every: IntervalEvery | (string & {}) }
  | { kind: "calendar"; unit: "week" | "month"; weekday?: number; monthday?: number; time?: string }
  | { kind: "countdown"; durationMs: number; loop?: { mode: "once" | "repeat"; times?: number | null } };

export interface TimerPayload {
  workspace?: string;
  providerId?: string;
  modelId?: string;
  thinkingLevel?: string;
  prompt?: string;
  profileId?: string;
  [key: string]: unknown;
}

export interface Timer {
  id: string;
  name: string;
  enabled: boolean;
  /** When it fires next (ms). */
  nextFireAt: number;
  runCount?: number;
  schedule: TimerSchedule;
  payload: TimerPayload;
  /** A manual run the daemon asks for. */
  pendingSlotId?: string | null;
  /** A run the daemon asks to stop. */
  killRequestedSlotId?: string | null;
  loopRemaining?: number | null;
  createdBy?: "agent" | "human" | (string & {});
  createdAt?: number;
  updatedAt?: number;
  deviceName?: string;
  [key: string]: unknown;
}

export type RunStatus = "running" | "completed" | "aborted" | "error" | "skipped";
export type RunSource = "auto" | "manual" | "catchup";

export interface RunUsage {
  inputTokens: number;
  outputTokens: number;
  costUsd: number;
}

/** What the scheduler tells the daemon about one run. */
export interface RunReport {
  slotId: string;
  sessionId?: string;
  status: RunStatus;
  source: RunSource;
  firedAt: number;
  finishedAt?: number;
  /** At most 500 characters. */
  summary?: string;
  usage?: RunUsage;
  error?: string;
  warning?: "model_fallback";
}

/** A run as the daemon stores it. */
export interface TimerRun {
  id?: string;
  slotId: string;
  sessionId?: string | null;
  status: RunStatus | "pending" | (string & {});
  source?: RunSource | "skipped" | (string & {});
  firedAt: number;
  finishedAt?: number | null;
  summary?: string | null;
  body?: string | null;
  error?: string | null;
  warning?: string | null;
  usage?: Partial<RunUsage> | null;
  [key: string]: unknown;
}

/** What a new timer is made of (the daemon adds the rest). */
export interface TimerInput {
  name: string;
  schedule: TimerSchedule;
  payload: TimerPayload;
  [key: string]: unknown;
}

/** The card of a session a timer started, kept per window for the session page. */
export interface TimerSessionRecord {
  timerId: string;
  name: string;
  scheduleText: string;
  runNumber: number;
  firedAt: number;
}
