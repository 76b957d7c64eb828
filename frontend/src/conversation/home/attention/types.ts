// The home page's attention items and what the collector reads to make them.

export type AttentionKind = "session" | "timer" | "update" | "downloads" | "suggestion";

export interface AttentionTarget {
  kind: AttentionKind;
  sessionId?: string;
  timerId?: string;
  appId?: string;
  prompt: string;
}

/** One member of a merged item: what its own consumption key is made of. */
export interface AttentionMember {
  id: string;
  revision: string;
  kind: AttentionKind;
}

export interface AttentionItem {
  id: string;
  revision: string;
  kind: AttentionKind;
  label: string;
  tip: string;
  concrete: boolean;
  evidence: string[];
  updatedAt: number;
  priority: number;
  opened: boolean;
  target: AttentionTarget;
  /** The items merged into this one (absent for an item standing alone). */
  members?: AttentionMember[];
  /** The session whose conversation context this item speaks about, with its fingerprint. */
  context?: { sessionId: string; fingerprint: string };
}

/** What the insights model reads of one session. */
export interface SessionSummary {
  sessionId: string;
  title: string;
  messages: { role: "user" | "assistant"; text: string }[];
  remainingTodos: string[] | null;
  attentionFacts: string[];
}

export interface TimerInfo {
  id: string;
  name: string;
  /** Newer first by this (ms). */
  updatedAt?: number;
  createdAt?: number;
}

export interface TimerRun {
  id: string;
  status: string;
  firedAt?: number;
  finishedAt?: number | null;
  summary?: string | null;
  error?: string | null;
  sessionId?: string | null;
}

export interface AppUpdateInfo {
  id: string;
  name: string;
  localVersion: string;
  latestVersion: string;
}

export interface PublishedApp {
  id: string;
  name: string;
  downloads: number;
}

/** The calls the collector makes; each answers or fails, and gives up when its signal fires. */
export interface HomeAttentionSources {
  listSessions(signal: AbortSignal): Promise<unknown>;
  listTimers(signal: AbortSignal): Promise<TimerInfo[]>;
  listPublished(signal: AbortSignal): Promise<PublishedApp[]>;
  listUpdates(signal: AbortSignal): Promise<{ items: AppUpdateInfo[]; known: boolean }>;
  /** Pending questions and permissions for a workspace (null: the query without workspace). */
  listPendingRequests(workspace: string | null, signal: AbortSignal): Promise<unknown[]>;
  getTodos(sessionId: string, signal: AbortSignal): Promise<unknown>;
  /** The session's last messages (limit 8). */
  getMessages(sessionId: string, signal: AbortSignal): Promise<unknown>;
  /** The timer's runs (limit 20). */
  timerRuns(timerId: string, signal: AbortSignal): Promise<TimerRun[]>;
}
