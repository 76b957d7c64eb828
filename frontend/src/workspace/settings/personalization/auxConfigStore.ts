// The section's copy of the engine's auxiliary configuration and model catalogue: loaded when
// the section opens, again on every "config.updated" engine event, and changed one field at a
// time with the old value put back when the engine refuses.
import { createSignal, onCleanup, onMount } from "solid-js";
import { agentApi } from "../../../foundation/engine/agentApi";
import { subscribeAgentEvents } from "../../../foundation/engine/eventHub";
import { showToast } from "../../../foundation/ui";
import { errorText } from "../engineList";
import { mergeAuxChange, readAuxConfig, type AuxConfig } from "./personalizationModel";

export interface AuxConfigStore {
  config(): AuxConfig | null;
  catalogue(): unknown;
  loading(): boolean;
  reload(): Promise<void>;
  /** Sends a change; true when the engine kept it. A refusal shows the error toast. */
  save(change: AuxConfig): Promise<boolean>;
}

/** Runs `reload` on every "config.updated" engine event while the calling component lives. */
export function reloadOnConfigUpdated(reload: () => unknown): void {
  onMount(() => {
    const stop = subscribeAgentEvents((event) => {
      if (event.type === "config.updated") void reload();
    });
    onCleanup(stop);
  });
}

export function createAuxConfigStore(): AuxConfigStore {
  const [config, setConfig] = createSignal<AuxConfig | null>(null);
  const [catalogue, setCatalogue] = createSignal<unknown>(null);
  const [loading, setLoading] = createSignal(true);

  const reload = async () => {
    setLoading(true);
    const [answer, models] = await Promise.allSettled([agentApi.auxConfig!(), agentApi.auxModelCatalog!()]);
    if (answer.status === "fulfilled") setConfig(readAuxConfig(answer.value));
    else showToast(errorText(answer.reason), "error");
    setCatalogue(models.status === "fulfilled" ? models.value : null);
    setLoading(false);
  };

  const save = async (change: AuxConfig) => {
    try {
      await agentApi.putAuxConfig!(change);
      setConfig((current) => mergeAuxChange(current ?? {}, change));
      return true;
    } catch (error) {
      showToast(errorText(error), "error");
      return false;
    }
  };

  onMount(() => void reload());
  reloadOnConfigUpdated(reload);
  return { config, catalogue, loading, reload, save };
}
