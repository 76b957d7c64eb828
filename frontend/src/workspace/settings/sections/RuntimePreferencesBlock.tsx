// The model runtime preferences: a collapsed block that loads when opened, one dropdown per
// preference, one save at a time. Values belong to the engine they were read from: after the
// engine's address changed they are dropped and nothing is written.
import ChevronRight from "lucide-solid/icons/chevron-right";
import { createSignal, For, onCleanup, Show, type JSX } from "solid-js";
import { agentApi } from "../../../foundation/engine";
import { translate } from "../../../foundation/i18n/translate";
import { showToast } from "../../../foundation/ui";
import { errorText } from "../engineList";
import {
  engineConnectionGeneration,
  RUNTIME_PREFERENCES,
  RuntimePreferenceSaver,
  type RuntimePreferenceKey,
  type RuntimeSettings,
} from "../providers/runtimePreferences";
import { Dropdown, ErrorRow, LoadingRow, SettingsButton, SettingsCard, SettingsRow } from "../widgets";

const KEYS = Object.keys(RUNTIME_PREFERENCES) as RuntimePreferenceKey[];

type View = { kind: "loading" } | { kind: "error"; message: string } | { kind: "ready"; settings: RuntimeSettings } | { kind: "connectionChanged" };

export function RuntimePreferencesBlock(): JSX.Element {
  const [open, setOpen] = createSignal(false);
  const [view, setView] = createSignal<View>({ kind: "loading" });
  const [saving, setSaving] = createSignal(false);
  let loadedGeneration = engineConnectionGeneration();
  const saver = new RuntimePreferenceSaver(
    { put: (body) => agentApi.putModelRuntimeSettings!(body), generation: () => engineConnectionGeneration() },
    loadedGeneration,
  );
  let request = 0;
  let alive = true;
  onCleanup(() => (alive = false));
  // An answer counts only while the block lives and the engine it came from still answers.
  const current = (generation: number) => alive && generation === engineConnectionGeneration();

  const load = async () => {
    const mine = ++request;
    const generation = engineConnectionGeneration();
    setView({ kind: "loading" });
    try {
      const answer = (await agentApi.getModelRuntimeSettings!()) as { settings?: RuntimeSettings } | null;
      if (mine !== request || !current(generation)) return;
      loadedGeneration = generation;
      saver.loaded(generation);
      setView({ kind: "ready", settings: answer?.settings ?? {} });
    } catch (failure) {
      if (mine !== request || !current(generation)) return;
      setView({ kind: "error", message: errorText(failure) });
    }
  };

  const toggle = () => {
    setOpen(!open());
    if (open()) void load();
    else request++;
  };

  const change = async (key: RuntimePreferenceKey, value: string) => {
    const shown = view();
    if (shown.kind !== "ready" || saving() || shown.settings[key]?.value === value) return;
    setSaving(true);
    const generation = loadedGeneration;
    try {
      const outcome = await saver.save(key, value);
      if (outcome.kind === "connectionChanged") {
        request++;
        return setView({ kind: "connectionChanged" });
      }
      if (outcome.kind !== "saved" || !current(generation)) return;
      const settings = outcome.settings ?? { ...shown.settings, [key]: { value, valid: true } };
      setView({ kind: "ready", settings });
      showToast(translate("settings.modelRuntime.saved"), "success");
    } catch (failure) {
      if (alive) showToast(errorText(failure), "error");
    } finally {
      setSaving(false);
    }
  };

  return (
    <div class="mt-4" data-runtime-preferences="">
      <button type="button" class="flex items-center gap-1 text-sm font-semibold text-fg" aria-expanded={open()} data-runtime-toggle="" onClick={toggle}>
        <ChevronRight size={14} class={`text-muted transition-transform ${open() ? "rotate-90" : ""}`} aria-hidden="true" />
        {translate("settings.modelRuntime.title")}
      </button>
      <Show when={open()}>
        <p class="mb-2 mt-1 text-xs text-muted">{translate("settings.modelRuntime.hint")}</p>
        <SettingsCard>
          <RuntimeBody view={view()} saving={saving()} onChange={(key, value) => void change(key, value)} onReload={() => void load()} />
        </SettingsCard>
      </Show>
    </div>
  );
}

function RuntimeBody(props: { view: View; saving: boolean; onChange: (key: RuntimePreferenceKey, value: string) => void; onReload: () => void }): JSX.Element {
  const settings = () => (props.view.kind === "ready" ? props.view.settings : {});
  return (
    <Show when={props.view.kind === "ready"} fallback={<RuntimeState view={props.view} onReload={props.onReload} />}>
      <For each={KEYS}>
        {(key) => {
          const entry = () => settings()[key];
          const invalid = () => entry()?.valid === false;
          return (
            <SettingsRow
              label={translate(`settings.modelRuntime.${key}`)}
              tip={invalid() ? <span class="text-warning" data-runtime-invalid="">{translate("settings.modelRuntime.invalid")}</span> : undefined}
              attrs={{ "data-runtime-key": key }}
            >
              <Dropdown
                value={entry()?.value ?? ""}
                options={RUNTIME_PREFERENCES[key].map((value) => ({ value: value as string, label: translate(`settings.modelRuntime.value.${value}`) }))}
                label={translate(`settings.modelRuntime.${key}`)}
                disabled={props.saving}
                onChange={(value) => props.onChange(key, value)}
              />
            </SettingsRow>
          );
        }}
      </For>
    </Show>
  );
}

function RuntimeState(props: { view: View; onReload: () => void }): JSX.Element {
  return (
    <Show when={props.view.kind !== "loading"} fallback={<LoadingRow />}>
      <Show
        when={props.view.kind === "connectionChanged"}
        fallback={<ErrorRow message={`${translate("settings.loadFailed")}：${props.view.kind === "error" ? props.view.message : ""}`} onRetry={props.onReload} />}
      >
        <div class="flex items-center gap-2 px-4 py-3 text-sm" data-runtime-connection-changed="" role="alert">
          <span class="min-w-0 flex-1 text-warning">{translate("settings.thinkingRepair.connectionChanged")}</span>
          <SettingsButton onClick={props.onReload}>{translate("common.retry")}</SettingsButton>
        </div>
      </Show>
    </Show>
  );
}
