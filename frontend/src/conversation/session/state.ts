// The plain state of one session store. Writers change it in place and report what they changed
// (changes.ts); the reactive layer (versions.ts) turns those reports into signal bumps.
import type {
  EngineQueueItem, HeldQueueItem, InteractionRecord, PendingInteraction, QueueCounts, Resolution, RetryBanner,
  SessionMessage, StopEpisode, SubagentRecord, TimelineEntry, TimelineMarker, TokenUsage, ToolRecord,
} from "./records";
import { createViewState, type SessionViewState } from "./view/fold";
import { createViewProjectionMemory, type ViewProjectionMemory } from "./view/memory";

export type Verbosity = "collapsed" | "expanded";
export type SseState = "closed" | "connecting" | "open" | "reconnecting";

/** One contribution to a buffered delta: its text and the abort signal of the scope that brought it. */
export interface DeltaContribution {
  text: string;
  signal?: AbortSignal;
}

export interface DeltaEntry {
  messageId: string;
  partId: string;
  kind: "text" | "thinking";
  contributions: DeltaContribution[];
}

/** The multi-select drive of an "ask" call that answers one selection prompt at a time. */
export interface MultiSelectDrive {
  toolCallId: string;
  queue: string[];
  doneLabel: string;
  askIdentity?: unknown;
}

/** Scalar values of the store, each read through its own version signal. */
export interface SessionScalars {
  meta: Record<string, unknown> | null;
  titleOverride: string | null;
  titleGenerating: boolean;
  busy: boolean;
  busySince: number | null;
  turnStartedAt: number | null;
  turnUsage: TokenUsage | null;
  stats: unknown;
  todos: unknown[];
  retryBanner: RetryBanner | null;
  compacting: boolean;
  activityIntent: string | null;
  commands: unknown[];
  syncing: boolean;
  loadingInitial: boolean;
  loadingOlder: boolean;
  olderLoadFailed: boolean;
  nextCursor: string | null;
  sseState: SseState;
  draft: string;
  verbosity: Verbosity;
  abortUnconfirmed: boolean;
  stopRequests: number;
  stopEpisode: StopEpisode | null;
  pendingInteraction: PendingInteraction | null;
  sending: boolean;
  sendingSince: number | null;
  queue: QueueCounts;
  expandAll: boolean;
  lastRate: number | null;
}

export type ScalarKey = keyof SessionScalars;

export interface SessionState extends SessionScalars {
  sessionId: string;
  disposed: boolean;
  generation: number;
  /** The one counter behind every generated id (`<n>`). */
  counter: number;

  messages: Map<string, SessionMessage>;
  timeline: TimelineEntry[];
  markers: Map<string, TimelineMarker>;
  tools: Map<string, ToolRecord>;
  interactions: Map<string, InteractionRecord>;
  resolutions: Map<string, Resolution>;
  subagents: Map<string, SubagentRecord>;
  subagentMessages: Map<string, Map<string, Record<string, unknown>>>;
  subagentLastEventAt: Map<string, number>;
  subagentMeasured: Map<string, Set<string>>;
  subagentRates: Map<string, number>;
  labels: Map<string, string[]>;
  heldQueue: HeldQueueItem[];
  /** Counts local changes of the held queue. */
  heldQueueRevision: number;
  engineQueue: EngineQueueItem[];

  /** Live-event order per message id, so history merges can let newer live events win. */
  sequence: { counter: number; byId: Map<string, number>; tombstones: Set<string> };
  newestStatusTs: number;
  newestQueueTs: number;
  reconcileBusyAsOf: number;
  reconcileQueueAsOf: number;
  finishedAsks: Set<string>;
  turnErrorMarkerId: string | null;
  /** Marker a running automatic retry started from. */
  retryOriginMarkerId: string | null;
  pendingInteractionToolId: string | null;
  inFlightSend: boolean;
  measuredIds: Set<string>;
  ratesByMessage: Map<string, number>;
  deltaBuffer: Map<string, DeltaEntry>;
  multiSelect: MultiSelectDrive | null;

  /** Client request ids of the prompts this store sent. */
  sentClientRequestIds: Set<string>;
  /** The request key of the turn the user started last. */
  currentRequestKey: string | null;
  /** The stop action id this store sent last (forgotten when the stop episode ends or changes owner). */
  lastStopActionId: string | null;

  preferView: boolean;
  /** The session view folded from the engine's view frames, and what its last projection showed. */
  view: SessionViewState;
  viewProjection: ViewProjectionMemory;
  viewReady: boolean;
  projecting: boolean;
  gapPending: boolean;
  refetchLastOnIdle: boolean;
  /** History pages merged (at least 1 once a page is in). */
  pagesLoaded: number;
  /** "<boot>/<epoch>" of the view of the last merged history page. */
  historyViewKey: string | null;
}

export function createSessionState(sessionId: string, options: { preferView: boolean; verbosity: Verbosity }): SessionState {
  return {
    sessionId,
    disposed: false,
    generation: 0,
    counter: 0,
    messages: new Map(),
    timeline: [],
    markers: new Map(),
    tools: new Map(),
    interactions: new Map(),
    resolutions: new Map(),
    subagents: new Map(),
    subagentMessages: new Map(),
    subagentLastEventAt: new Map(),
    subagentMeasured: new Map(),
    subagentRates: new Map(),
    labels: new Map(),
    heldQueue: [],
    heldQueueRevision: 0,
    engineQueue: [],
    sequence: { counter: 0, byId: new Map(), tombstones: new Set() },
    newestStatusTs: 0,
    newestQueueTs: 0,
    reconcileBusyAsOf: 0,
    reconcileQueueAsOf: 0,
    finishedAsks: new Set(),
    turnErrorMarkerId: null,
    retryOriginMarkerId: null,
    pendingInteractionToolId: null,
    inFlightSend: false,
    measuredIds: new Set(),
    ratesByMessage: new Map(),
    deltaBuffer: new Map(),
    multiSelect: null,
    sentClientRequestIds: new Set(),
    currentRequestKey: null,
    lastStopActionId: null,
    preferView: options.preferView,
    view: createViewState(),
    viewProjection: createViewProjectionMemory(),
    viewReady: false,
    projecting: false,
    gapPending: false,
    refetchLastOnIdle: false,
    pagesLoaded: 0,
    historyViewKey: null,

    meta: null,
    titleOverride: null,
    titleGenerating: false,
    busy: false,
    busySince: null,
    turnStartedAt: null,
    turnUsage: null,
    stats: null,
    todos: [],
    retryBanner: null,
    compacting: false,
    activityIntent: null,
    commands: [],
    syncing: false,
    loadingInitial: false,
    loadingOlder: false,
    olderLoadFailed: false,
    nextCursor: null,
    sseState: "closed",
    draft: "",
    verbosity: options.verbosity,
    abortUnconfirmed: false,
    stopRequests: 0,
    stopEpisode: null,
    pendingInteraction: null,
    sending: false,
    sendingSince: null,
    queue: { steering: 0, followUp: 0 },
    expandAll: false,
    lastRate: null,
  };
}

/** View mode: live message, queue and status events yield to session-view frames. */
export function inViewMode(state: SessionState): boolean {
  return state.preferView || state.viewReady;
}

export function nextCounter(state: SessionState): number {
  state.counter += 1;
  return state.counter;
}
