// Reactive views of the daemon stream, subscribed for the lifetime of the reading component.
import { createSignal, getOwner, onCleanup, type Accessor } from "solid-js";
import { isValidPluginId, subscribeDaemonEvents, type DaemonEvent } from "./eventStream";

const COUNTED = new Set(["ext.installed", "ext.uninstalled", "ext.status.changed", "ext.code.changed"]);

type Subscribe = (listener: (event: DaemonEvent) => void) => () => void;

function subscribeForOwner(listener: (event: DaemonEvent) => void, subscribe: Subscribe): void {
  const unsubscribe = subscribe(listener);
  if (getOwner()) onCleanup(unsubscribe);
}

/** The latest daemon event. */
export function daemonEventSignal(subscribe: Subscribe = subscribeDaemonEvents): Accessor<DaemonEvent | null> {
  const [latest, setLatest] = createSignal<DaemonEvent | null>(null, { equals: false });
  subscribeForOwner((event) => setLatest(event), subscribe);
  return latest;
}

/** Counts extension changes; "ext.ui.show" focuses the named plugin through a window event. */
export function extensionChangeCounter(subscribe: Subscribe = subscribeDaemonEvents): Accessor<number> {
  const [count, setCount] = createSignal(0);
  subscribeForOwner((event) => {
    if (COUNTED.has(event.type)) setCount((n) => n + 1);
    if (event.type === "ext.ui.show" && isValidPluginId(event.pluginId) && typeof window !== "undefined") {
      window.dispatchEvent(new CustomEvent("zuvi:ext.focus", { detail: { pluginId: event.pluginId }, bubbles: false }));
    }
  }, subscribe);
  return count;
}
