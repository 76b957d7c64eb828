// The app pane's controller against a daemon whose answers the test releases one at a time.
import { createRoot } from "solid-js";
import { describe, expect, it } from "vitest";
import type { InstalledApp } from "../../../src/apps";
import { createAppPaneController } from "../../../src/workspace/appPane/appPaneController";
import { isValidPluginId } from "../../../src/foundation/daemon/eventStream";

const app = (id: string, status: InstalledApp["status"]): InstalledApp => ({ manifest: { id, name: `应用${id}`, ui: { entry: "index.html" } }, status });

describe("app pane controller", () => {
  it("keeps the tab of an app brought to the front while the pane's first list was still on its way", async () => {
    const lists: Array<(list: InstalledApp[]) => void> = [];
    const fronts: Array<() => void> = [];
    const pane = createRoot(() =>
      createAppPaneController({
        listPluginsOrThrow: () => new Promise<InstalledApp[]>((resolve) => lists.push(resolve)),
        getPlugin: async () => null,
        showPluginInForeground: () => new Promise<void>((resolve) => fronts.push(resolve)),
        hidePluginToBackground: async () => {},
        stopPlugin: async () => {},
        readStored: () => null,
        writeStored: () => {},
        setPaneOpen: () => {},
        isPaneOpen: () => true,
        revealPane: () => {},
        focusPopoutTab: () => false,
        showMobilePreview: () => {},
        setTimeout: () => 0,
        clearTimeout: () => {},
      }),
    );
    const shown = () => pane.groups().right.tabs.map((tab) => tab.pluginId);
    void pane.reloadApps(); // the pane's first list, asked for while the app was stopped
    pane.onDaemonEvent({ type: "ext.ui.focus", pluginId: "alpha" } as never, isValidPluginId);
    expect(shown()).toEqual(["alpha"]);
    const settle = () => new Promise((resolve) => setTimeout(resolve));
    // The first list lands while the daemon is still bringing the app to the front.
    lists[0]!([app("alpha", "stopped")]);
    await settle();
    expect(shown()).toEqual(["alpha"]);
    fronts[0]!();
    await settle();
    expect(lists).toHaveLength(2); // the list read once the app is in front
    lists[1]!([app("alpha", "foreground")]);
    await settle();
    expect(shown()).toEqual(["alpha"]);
    expect(pane.loaded()).toBe(true);
  });
});
