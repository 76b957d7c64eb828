// How a supervised entry's store gets the session's events: the plain path (apply, report a
// failure as dirty, then the reminder toast and the taps) and the ledger's confirmed sinks (the
// store's own "state" sink first; the others run once it has completed). An entry without
// leases applies nothing and is marked for a full resync.
import type { DirtySource } from "../../../foundation/engine";
import type { EventEnvelope, EventSink } from "../../../foundation/sse";
import { isRecord, type EngineEvent } from "../engineEvent";
import type { Entry } from "./sessionManager";

export const LEASE_CLOSED = "session_lease_closed";

export interface DeliveryDeps {
  current(entry: Entry): boolean;
  toast(text: string): unknown;
  report(what: string, error: unknown): void;
  markDirty(event: EventEnvelope, source: DirtySource): void;
  taps(sessionId: string): [(event: EngineEvent) => void, number][];
}

/** The text of a "todo.reminder" event, or null. */
function reminderText(event: EngineEvent): string | null {
  if (event.type !== "todo.reminder") return null;
  const data = isRecord(event.data) ? event.data : {};
  return typeof data.text === "string" && data.text ? data.text : null;
}

export function createDelivery(deps: DeliveryDeps) {
  function todoToast(event: EngineEvent): void {
    const text = reminderText(event);
    if (!text) return;
    try {
      deps.toast(text);
    } catch (error) {
      deps.report("todo.reminder", error);
    }
  }

  function deliver(entry: Entry, event: EngineEvent): void {
    if (!deps.current(entry)) return;
    if (entry.leases.size === 0) {
      entry.needsFullResync = true;
      return;
    }
    try {
      entry.store.applyEvent(event);
    } catch (error) {
      deps.report(`applyEvent:${event.type}`, error);
      deps.markDirty(event as unknown as EventEnvelope, "applyEvent");
    }
    todoToast(event);
    for (const [listener] of deps.taps(entry.store.sessionId)) {
      try {
        listener(event);
      } catch (error) {
        deps.report(`event-tap:${event.type}`, error);
      }
    }
  }

  function confirmedSinks(entry: Entry, event: EngineEvent): EventSink[] {
    const generation = entry.generation;
    const closed = () => {
      const gone = !deps.current(entry) || entry.generation !== generation || entry.leases.size === 0;
      if (gone && deps.current(entry)) entry.needsFullResync = true;
      return gone;
    };
    if (closed()) return [{ id: "state", idempotent: false, apply: () => Promise.reject(new Error(LEASE_CLOSED)) }];
    const own = entry.store.eventApplicationSinks(event);
    const stateSink = own.find((sink) => sink.id === "state");
    let stateRun: Promise<void> | null = null;
    const runState: EventSink["apply"] = (frame, identity) => {
      stateRun ??= (async () => {
        if (closed()) throw new Error(LEASE_CLOSED);
        if (stateSink) await stateSink.apply(frame, identity);
        else await entry.store.applyEventConfirmed(event, identity.signal);
      })();
      return stateRun;
    };
    const after = (id: string, idempotent: boolean, run: EventSink["apply"]): EventSink => ({
      id,
      idempotent,
      async apply(frame, identity) {
        if (closed()) throw new Error(LEASE_CLOSED);
        await runState(frame, identity);
        await run(frame, identity);
      },
    });
    const sinks: EventSink[] = [{ id: "state", idempotent: false, apply: runState }];
    for (const sink of own) if (sink !== stateSink) sinks.push(after(sink.id, sink.idempotent, (frame, identity) => sink.apply(frame, identity)));
    const reminder = reminderText(event);
    if (reminder) sinks.push(after("todo-toast", false, () => void deps.toast(reminder)));
    for (const [listener, number] of deps.taps(entry.store.sessionId)) sinks.push(after(`tap-${number}`, false, () => listener(event)));
    return sinks;
  }

  return { deliver, confirmedSinks };
}
