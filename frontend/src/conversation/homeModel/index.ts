// The window's home selection, wired to the engine, the daemon, the settings and the workspace store.
import { createEffect, createRoot, on } from "solid-js";
import { readStoredJson, removeStoredKey, writeStoredJson } from "../../foundation/bridge/storage";
import { daemonFetch } from "../../foundation/daemon";
import { agentApi } from "../../foundation/engine";
import { settingsStore } from "../../foundation/settings";
import { workspaceStoreSeam } from "../seams";
import { createHomeSelection } from "./homeSelection";
import { createWorkspaceDefaultsClient } from "./workspaceDefaults";

export * from "./catalog";
export * from "./defaultModelSetting";
export * from "./homeSelection";
export * from "./workspaceDefaults";

export const homeSelection = createHomeSelection({
  defaults: createWorkspaceDefaultsClient(daemonFetch),
  listProviders: () => agentApi.listProviders!(),
  listModels: () => agentApi.listModels!(),
  settings: () => settingsStore(),
  currentWorkspace: () => workspaceStoreSeam.get().current(),
  storage: { read: readStoredJson, write: writeStoredJson, remove: (key) => removeStoredKey(key) },
  now: () => Date.now(),
});

export const {
  loadModelCatalog,
  loadWorkspaceDefault,
  selectHomeModel,
  selectHomeThinking,
  homeSelectionReady,
  homeSelectionError,
  homeThinkingOptions,
} = homeSelection;

let following: (() => void) | null = null;

/** Reloads the default whenever the current workspace changes; answers a function that stops. */
export function followCurrentWorkspace(): () => void {
  if (!following) {
    following = createRoot((dispose) => {
      createEffect(on(() => workspaceStoreSeam.get().current(), (workspace) => void loadWorkspaceDefault(workspace)));
      return () => {
        dispose();
        following = null;
      };
    });
  }
  return following;
}
