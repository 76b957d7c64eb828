// Reactive views of the daemon stream, subscribed for the lifetime of the reading component.
import { createSignal, getOwner, onCleanup, type Accessor } from "solid-js";
import { isValidPluginId, subscribeDaemonEvents, type DaemonEvent } from "./eventStream";

const COUNTED = new Set(["ext.installed", "ext.uninstalled", "ext.status.changed", "ext.code.changed"]);

function subscribeForOwner(listener: (event: DaemonEvent) => void): void {
  const unsubscribe = subscribeDaemonEvents(listener);
  if (getOwner()) onCleanup(unsubscribe);
}

/** The latest daemon event. */
export function daemonEventSignal(): Accessor<DaemonEvent | null> {
  const [latest, setLatest] = createSignal<DaemonEvent | null>(null, { equals: false });
  subscribeForOwner((event) => setLatest(event));
  return latest;
}

/** Counts extension changes; "ext.ui.show" focuses the named plugin through a window event. */
export function extensionChangeCounter(): Accessor<number> {
  const [count, setCount] = createSignal(0);
  subscribeForOwner((event) => {
    if (COUNTED.has(event.type)) setCount((n) => n + 1);
    if (event.type === "ext.ui.show" && isValidPluginId(event.pluginId) && typeof window !== "undefined") {
      window.dispatchEvent(new CustomEvent("zuvi:ext.focus", { detail: { pluginId: event.pluginId }, bubbles: false }));
    }
  });
  return count;
}
