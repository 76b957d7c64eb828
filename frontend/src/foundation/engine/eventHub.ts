// The window's one engine event connection, shared by reference count, fanning every event out
// to global subscribers, then the exact [workspace, session] subscribers, then the session's
// wildcard subscribers. Each subscriber is a sink of the ledger, so one failing subscriber
// never stops the others and shows up as a dirty report and a resync.
import type { EventEnvelope, EventSink, ResyncRequest } from "../sse";
import {
  connectAgentEvents,
  type AgentEventConnection,
  type AgentEventConnectionDependencies,
  type ConnectionState,
} from "./eventConnection";
import { onOwnerChange } from "./owner";
import { runWindowSideEffects } from "./windowSideEffects";

export interface AgentEventSubscriber {
  (event: EventEnvelope): unknown;
  eventSinks?: (event: EventEnvelope) => EventSink[];
}

export type DirtySource = "global-side-effect" | "global" | "session-exact" | "session-wildcard" | "applyEvent";
export interface DirtyReport {
  env: EventEnvelope;
  source: DirtySource;
}

interface Registry {
  id: string;
  subscribers: Set<AgentEventSubscriber>;
}

type Listener<T> = (value: T) => void;

export function createAgentEventHub(
  deps: Partial<AgentEventConnectionDependencies> = {},
  sideEffects: (event: EventEnvelope) => unknown = runWindowSideEffects,
) {
  const globals = new Set<AgentEventSubscriber>();
  const exact = new Map<string, Registry>();
  const wildcard = new Map<string, Registry>();
  const handlerIds = new WeakMap<AgentEventSubscriber, string>();
  const stateListeners = new Set<Listener<ConnectionState>>();
  const gapListeners = new Set<Listener<{ expectedAfter: number; serverSeq: number }>>();
  const dirtyListeners = new Set<Listener<DirtyReport>>();
  const recoveryHandlers = new Set<(request: ResyncRequest) => Promise<boolean> | boolean>();
  let counter = 0;
  let connection: AgentEventConnection | null = null;
  let references = 0;
  let state: ConnectionState = "closed";

  function handlerId(subscriber: AgentEventSubscriber): string {
    let id = handlerIds.get(subscriber);
    if (!id) {
      id = `handler-${++counter}`;
      handlerIds.set(subscriber, id);
    }
    return id;
  }

  function tell<T>(listeners: Set<Listener<T>>, value: T, description: string): void {
    for (const listener of [...listeners]) {
      try {
        listener(value);
      } catch (error) {
        console.error(`[agent-event-hub] ${description} subscriber failed`, error);
      }
    }
  }

  function setState(next: ConnectionState): void {
    if (next === state) return;
    state = next;
    tell(stateListeners, next, "state");
  }

  function guarded(sink: EventSink, prefix: string, source: DirtySource, event: EventEnvelope): EventSink {
    return {
      id: prefix + sink.id,
      idempotent: sink.idempotent,
      async apply(frame, identity) {
        try {
          await sink.apply(frame, identity);
        } catch (error) {
          const session = typeof event.sessionId === "string" && event.sessionId ? event.sessionId : "-";
          const seq = typeof event.seq === "number" ? event.seq : "-";
          console.error(`[agent-event-hub] ${source} event=${String(event.type)} session=${session} seq=${seq} subscriber failed`, error);
          tell(dirtyListeners, { env: event, source }, "dirty");
          throw error;
        }
      },
    };
  }

  function subscriberSinks(subscriber: AgentEventSubscriber, prefix: string, source: DirtySource, event: EventEnvelope): EventSink[] {
    let sinks: EventSink[];
    if (typeof subscriber.eventSinks === "function") {
      try {
        sinks = subscriber.eventSinks(event);
      } catch (error) {
        sinks = [{ id: "directory-failed", idempotent: false, apply: () => Promise.reject(error) }];
      }
    } else {
      sinks = [{ id: "apply", idempotent: false, apply: () => subscriber(event) }];
    }
    return sinks.map((sink) => guarded(sink, prefix, source, event));
  }

  function eventSinks(event: EventEnvelope): EventSink[] {
    const sinks: EventSink[] = [
      guarded({ id: "global-side-effect", idempotent: false, apply: () => sideEffects(event) }, "", "global-side-effect", event),
    ];
    for (const subscriber of globals) sinks.push(...subscriberSinks(subscriber, `global:${handlerId(subscriber)}:`, "global", event));
    const sessionId = typeof event.sessionId === "string" && event.sessionId ? event.sessionId : null;
    if (sessionId) {
      const workspace = typeof event.workspace === "string" ? event.workspace : null;
      const groups: Array<[Registry | undefined, DirtySource]> = [
        [workspace !== null ? exact.get(JSON.stringify([workspace, sessionId])) : undefined, "session-exact"],
        [wildcard.get(sessionId), "session-wildcard"],
      ];
      for (const [registry, source] of groups) {
        if (!registry) continue;
        for (const subscriber of registry.subscribers) {
          sinks.push(...subscriberSinks(subscriber, `${registry.id}:${handlerId(subscriber)}:`, source, event));
        }
      }
    }
    return sinks;
  }

  async function recover(request: ResyncRequest): Promise<void> {
    const answers = await Promise.all([...recoveryHandlers].map(async (handler) => handler(request)));
    if (answers.some((answer) => answer === false)) throw new Error("event_recovery_incomplete");
  }

  function open(): void {
    connection = connectAgentEvents(
      {
        eventSinks,
        onGap: (gap) => tell(gapListeners, gap, "gap"),
        onResync: recover,
        onStateChange: setState,
      },
      deps,
    );
  }

  const stopOwnerWatch = onOwnerChange(() => {
    if (!connection || references === 0) return;
    connection.close();
    open();
  });

  const remover = <T>(set: Set<T>, item: T) => {
    set.add(item);
    return () => void set.delete(item);
  };

  return {
    retain(): void {
      references += 1;
      if (!connection) {
        setState("connecting");
        open();
      }
    },
    release(): void {
      references = Math.max(0, references - 1);
      if (references === 0 && connection) {
        connection.close();
        connection = null;
        setState("closed");
      }
    },
    subscribe(subscriber: AgentEventSubscriber): () => void {
      handlerId(subscriber);
      globals.add(subscriber);
      let done = false;
      return () => {
        if (done) return;
        done = true;
        globals.delete(subscriber);
      };
    },
    subscribeSession({ sessionId, workspace }: { sessionId: string; workspace?: string | null }, subscriber: AgentEventSubscriber): () => void {
      const exactKey = workspace !== undefined && workspace !== null;
      const map = exactKey ? exact : wildcard;
      const key = exactKey ? JSON.stringify([workspace, sessionId]) : sessionId;
      let registry = map.get(key);
      if (!registry) {
        registry = { id: `registry-${++counter}`, subscribers: new Set() };
        map.set(key, registry);
      }
      handlerId(subscriber);
      registry.subscribers.add(subscriber);
      const owned = registry;
      return () => {
        owned.subscribers.delete(subscriber);
        if (owned.subscribers.size === 0 && map.get(key) === owned) map.delete(key);
      };
    },
    onState: (listener: Listener<ConnectionState>) => remover(stateListeners, listener),
    onGap: (listener: Listener<{ expectedAfter: number; serverSeq: number }>) => remover(gapListeners, listener),
    onDirty: (listener: Listener<DirtyReport>) => remover(dirtyListeners, listener),
    registerRecovery: (handler: (request: ResyncRequest) => Promise<boolean> | boolean) => remover(recoveryHandlers, handler),
    /** A consumer that failed to apply an event outside the ledger's sinks reports it like a failed sink. */
    markDirty: (event: EventEnvelope, source: DirtySource = "applyEvent") => tell(dirtyListeners, { env: event, source }, "dirty"),
    state: () => state,
    references: () => references,
    connection: () => connection,
    dispose(): void {
      stopOwnerWatch();
      connection?.close();
      connection = null;
      references = 0;
      setState("closed");
    },
  };
}

export type AgentEventHub = ReturnType<typeof createAgentEventHub>;

let windowHub: AgentEventHub | null = null;
function hub(): AgentEventHub {
  windowHub ??= createAgentEventHub();
  return windowHub;
}

export const retainAgentEventHub = () => hub().retain();
export const releaseAgentEventHub = () => hub().release();
export const subscribeAgentEvents = (subscriber: AgentEventSubscriber) => hub().subscribe(subscriber);
export const subscribeSessionAgentEvents = (
  target: { sessionId: string; workspace?: string | null },
  subscriber: AgentEventSubscriber,
) => hub().subscribeSession(target, subscriber);
export const onAgentEventHubState = (listener: Listener<ConnectionState>) => hub().onState(listener);
export const onAgentEventGap = (listener: Listener<{ expectedAfter: number; serverSeq: number }>) => hub().onGap(listener);
export const onAgentEventDirty = (listener: Listener<DirtyReport>) => hub().onDirty(listener);
export const registerAgentEventRecovery = (handler: (request: ResyncRequest) => Promise<boolean> | boolean) =>
  hub().registerRecovery(handler);
export const agentEventHubState = () => hub().state();
/** The window's stream connection as its diagnostics see it, or null when none is open. */
export const agentEventHubDiagnostics = () => hub().connection()?.diagnostics() ?? null;
export const markAgentEventDirty = (event: EventEnvelope, source: DirtySource = "applyEvent") => hub().markDirty(event, source);
