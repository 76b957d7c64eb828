// Keeps the engine's global event stream open: ticket, silence watch, jittered reconnects, and
// one event ledger per connection whose sinks the caller supplies. A bearer token never goes
// into the URL: without a ticket the stream is opened with the token in a request header.
import { agentBaseUrl, isLoopbackHostname, whenDesktopRuntimeKnown } from "../bridge";
import { daemonFetch } from "../daemon/client";
import {
  createEventLedger,
  createSseReconnectBackoff,
  openFetchEventStream,
  stablePingCanResetBackoff,
  type Backoff,
  type CreateStreamSource,
  type EventEnvelope,
  type EventLedger,
  type EventSink,
  type ResyncRequest,
  type StreamSource,
} from "../sse";
import { currentAccessToken } from "./accessToken";
import { friendOwnerId, ownerGeneration, ownerSubjectKey } from "./owner";
import { resolveStoredImageUrls } from "./storedImages";

export const HEARTBEAT_SILENCE_MS = 40_000;
export const TICKET_WAIT_MS = 1_500;

export type ConnectionState = "connecting" | "open" | "reconnecting" | "closed";
export type CloseReason = "error" | "heartbeat_timeout" | "sequence_gap" | "manual";

export interface AgentEventConnectionOptions {
  eventSinks: (event: EventEnvelope) => EventSink[];
  onGap?: (gap: { expectedAfter: number; serverSeq: number }) => void;
  onResync?: (request: ResyncRequest) => unknown;
  onStateChange?: (state: ConnectionState) => void;
}

type TimerHandle = unknown;
export interface AgentEventConnectionDependencies {
  ticket: () => Promise<string | null>;
  baseUrl: () => string;
  createSource: CreateStreamSource;
  now: () => number;
  setTimer: (fn: () => void, ms: number) => TimerHandle;
  clearTimer: (handle: TimerHandle) => void;
  createBackoff: () => Backoff;
  waitForRuntime: () => Promise<void>;
}

/** Asks the daemon for a short-lived stream ticket. */
export async function issueSseTicket(): Promise<string | null> {
  const response = await daemonFetch("/auth/sse-ticket", { method: "POST" });
  if (!response.ok) throw new Error(`sse-ticket ${response.status}`);
  const answer = (await response.json()) as { ticket?: unknown };
  return typeof answer?.ticket === "string" && answer.ticket ? answer.ticket : null;
}

/** The ticket, or null when none came within the wait (the caller then uses the token). */
export function defaultTicket(wait = TICKET_WAIT_MS, issue = issueSseTicket): Promise<string | null> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_resolve, reject) => {
    timer = setTimeout(() => reject(new Error("sse-ticket 1.5s 超时")), wait);
  });
  return Promise.race([issue(), timeout])
    .catch(() => null)
    .finally(() => clearTimeout(timer));
}

const defaults: AgentEventConnectionDependencies = {
  ticket: () => defaultTicket(),
  baseUrl: agentBaseUrl,
  createSource: openFetchEventStream,
  now: () => Date.now(),
  setTimer: (fn, ms) => setTimeout(fn, ms),
  clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  createBackoff: () => createSseReconnectBackoff(),
  waitForRuntime: whenDesktopRuntimeKnown,
};

function originOf(url: string): string {
  try {
    return new URL(url).origin;
  } catch {
    return url;
  }
}

export interface AgentEventConnection {
  close(): void;
  state(): ConnectionState;
  consumer: EventLedger;
  diagnostics(): Record<string, unknown>;
}

export function connectAgentEvents(
  options: AgentEventConnectionOptions,
  overrides: Partial<AgentEventConnectionDependencies> = {},
): AgentEventConnection {
  const deps: AgentEventConnectionDependencies = { ...defaults, ...overrides };
  const backoff = deps.createBackoff();
  let closed = false;
  let attempt = 0;
  let source: StreamSource | null = null;
  let heartbeatTimer: TimerHandle | null = null;
  let reconnectTimer: TimerHandle | null = null;
  let state: ConnectionState = "connecting";
  let openedAt: number | null = null;
  let lastPingAt: number | null = null;
  let lastBusinessAt: number | null = null;
  let closeReason: CloseReason | null = null;
  let reconnectCount = 0;

  const setState = (next: ConnectionState) => {
    if (next === state) return;
    state = next;
    options.onStateChange?.(next);
  };

  const ledger = createEventLedger({
    scope: JSON.stringify([ownerGeneration(), ownerSubjectKey(), originOf(deps.baseUrl()), "global"]),
    policy: { expectContiguous: true },
    sinks: (envelope) => {
      const event = resolveStoredImageUrls(envelope);
      lastBusinessAt = deps.now();
      backoff.markHealthy();
      return options.eventSinks(event);
    },
    onResync: (request) => handleResync(request),
  });

  function clearTimers(): void {
    if (heartbeatTimer !== null) deps.clearTimer(heartbeatTimer);
    if (reconnectTimer !== null) deps.clearTimer(reconnectTimer);
    heartbeatTimer = null;
    reconnectTimer = null;
  }

  function dropSource(reason: CloseReason): void {
    closeReason = reason;
    const current = source;
    source = null;
    current?.close();
  }

  function armHeartbeat(current: StreamSource): void {
    if (heartbeatTimer !== null) deps.clearTimer(heartbeatTimer);
    heartbeatTimer = deps.setTimer(() => {
      heartbeatTimer = null;
      if (current !== source) return;
      dropSource("heartbeat_timeout");
      scheduleReconnect();
    }, HEARTBEAT_SILENCE_MS);
  }

  function scheduleReconnect(): void {
    if (closed || reconnectTimer !== null) return;
    reconnectCount += 1;
    setState("reconnecting");
    reconnectTimer = deps.setTimer(() => {
      reconnectTimer = null;
      void connect();
    }, backoff.nextDelay());
  }

  async function connect(): Promise<void> {
    if (closed) return;
    const myAttempt = ++attempt;
    source?.close();
    source = null;
    clearTimers();
    ledger.beginConnection();
    setState(backoff.attempt() === 0 ? "connecting" : "reconnecting");
    await deps.waitForRuntime();
    if (closed || myAttempt !== attempt) return;
    const url = new URL(`${deps.baseUrl()}/agent/events`);
    const init: { headers?: Record<string, string> } = {};
    if (!(isLoopbackHostname(url.hostname) && friendOwnerId() === null)) {
      const ticket = await deps.ticket();
      if (closed || myAttempt !== attempt) return;
      if (ticket) {
        url.searchParams.set("ticket", ticket);
      } else {
        const token = currentAccessToken();
        if (token) init.headers = { Authorization: `Bearer ${token}` };
      }
    }
    const current: StreamSource = deps.createSource(
      url.toString(),
      {
        onOpen() {
          if (current !== source) return;
          openedAt = deps.now();
          closeReason = null;
          setState("open");
          armHeartbeat(current);
        },
        onFrame(frame) {
          if (current !== source) return;
          if (frame.event === "ping") {
            lastPingAt = deps.now();
            armHeartbeat(current);
            void ledger.acceptFrame({ event: "ping", data: frame.data ?? "", ...(frame.id ? { id: frame.id } : {}) }, ledger.connectionGeneration);
            if (stablePingCanResetBackoff(openedAt, deps.now())) backoff.markHealthy();
          } else if (frame.event === "message") {
            armHeartbeat(current);
            void ledger.acceptFrame({ event: "message", data: frame.data, ...(frame.id ? { id: frame.id } : {}) }, ledger.connectionGeneration);
          }
        },
        onError() {
          if (current !== source) return;
          dropSource("error");
          scheduleReconnect();
        },
      },
      init,
    );
    source = current;
    armHeartbeat(current);
  }

  async function handleResync(request: ResyncRequest): Promise<void> {
    if (request.reason === "gap") {
      options.onGap?.({ expectedAfter: request.committedCursor, serverSeq: request.requiredCursor });
      dropSource("sequence_gap");
      scheduleReconnect();
    }
    if (options.onResync) await options.onResync(request);
    if (closed) return;
    await ledger.settledApplications();
    if (closed) return;
    ledger.startUntrustedLiveEpoch({ generation: request.generation, boot: request.boot });
  }

  void connect();

  return {
    close() {
      if (closed) return;
      closed = true;
      attempt += 1;
      closeReason = "manual";
      clearTimers();
      ledger.close("manual");
      source?.close();
      source = null;
      setState("closed");
    },
    state: () => state,
    consumer: ledger,
    diagnostics() {
      const ledgerState = ledger.diagnostics();
      return {
        state,
        generation: attempt,
        lastOpenAt: openedAt,
        lastPingAt,
        lastBusinessAt,
        lastBusinessSeq: ledgerState.committedCursor,
        degraded: ledgerState.degraded,
        resyncGeneration: ledgerState.resyncGeneration,
        resyncInFlight: ledgerState.resyncInFlight,
        pending: ledgerState.pending,
        unknownSinks: ledgerState.unknownSinks,
        reconnectCount,
        closeReason,
      };
    },
  };
}
