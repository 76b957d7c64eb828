// @vitest-environment jsdom
import { createRoot } from "solid-js";
import { describe, expect, it } from "vitest";
import { daemonEventSignal, extensionChangeCounter, type DaemonEvent } from "../../../src/foundation/daemon";

function fakeStream() {
  const listeners = new Set<(event: DaemonEvent) => void>();
  return {
    subscribe(listener: (event: DaemonEvent) => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    emit: (event: DaemonEvent) => listeners.forEach((listener) => listener(event)),
    count: () => listeners.size,
  };
}

describe("reactive daemon views", () => {
  it("count extension changes, focus a valid plugin and unsubscribe with their owner", () => {
    const stream = fakeStream();
    const focused: unknown[] = [];
    const onFocus = (event: Event) => focused.push((event as CustomEvent).detail);
    window.addEventListener("zuvi:ext.focus", onFocus);
    createRoot((dispose) => {
      const count = extensionChangeCounter(stream.subscribe);
      const latest = daemonEventSignal(stream.subscribe);
      for (const type of ["ext.installed", "ext.uninstalled", "ext.status.changed", "ext.code.changed", "theme.changed"]) {
        stream.emit({ type });
      }
      stream.emit({ type: "ext.ui.show", pluginId: "com.example_app-1" });
      stream.emit({ type: "ext.ui.show", pluginId: "../escape" });
      expect(count()).toBe(4);
      expect(latest()).toEqual({ type: "ext.ui.show", pluginId: "../escape" });
      expect(stream.count()).toBe(2);
      dispose();
    });
    window.removeEventListener("zuvi:ext.focus", onFocus);
    expect(focused).toEqual([{ pluginId: "com.example_app-1" }]);
    expect(stream.count()).toBe(0);
  });
});
