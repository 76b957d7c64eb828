// The memory model card: which model writes the memory summaries. One write at a time (the
// dropdown is disabled meanwhile); the engine's answer replaces the shown value.
import { createSignal, onCleanup, Show, type JSX } from "solid-js";
import { agentApi } from "../../../foundation/engine";
import { translate } from "../../../foundation/i18n/translate";
import { showToast } from "../../../foundation/ui";
import { errorText, noteRestart } from "../engineList";
import { Dropdown, ErrorRow, LoadingRow, SettingsCard, SettingsRow, type ChoiceOption } from "../widgets";

interface MemoryLlm {
  model: string | null;
  available: { id: string; label?: string }[];
}

function readMemoryLlm(answer: unknown): MemoryLlm | null {
  const value = (answer as { memoryLlm?: { model?: unknown; available?: unknown } } | null)?.memoryLlm;
  if (!value || typeof value !== "object") return null;
  const available = Array.isArray(value.available)
    ? value.available.filter((m): m is { id: string; label?: string } => !!m && typeof (m as { id?: unknown }).id === "string")
    : [];
  return { model: typeof value.model === "string" && value.model ? value.model : null, available };
}

export function MemoryModelCard(): JSX.Element {
  const [state, setState] = createSignal<"loading" | "ready" | "error">("loading");
  const [error, setError] = createSignal("");
  const [memoryLlm, setMemoryLlm] = createSignal<MemoryLlm>({ model: null, available: [] });
  const [saving, setSaving] = createSignal(false);
  let request = 0;
  let alive = true;
  onCleanup(() => (alive = false));

  const load = async () => {
    const mine = ++request;
    setState("loading");
    try {
      const answer = await agentApi.memory!();
      if (!alive || mine !== request) return;
      setMemoryLlm(readMemoryLlm(answer) ?? { model: null, available: [] });
      setState("ready");
    } catch (failure) {
      if (!alive || mine !== request) return;
      setError(errorText(failure));
      setState("error");
    }
  };
  void load();

  const choose = async (model: string) => {
    if (saving() || !model || model === memoryLlm().model) return;
    setSaving(true);
    // A load still on its way would show the value from before this write.
    request++;
    try {
      const answer = await agentApi.putMemory!({ memoryLlmModel: model });
      if (!alive) return;
      const next = readMemoryLlm(answer);
      if (next) setMemoryLlm(next);
      noteRestart(answer);
    } catch (failure) {
      if (alive) showToast(errorText(failure), "error");
    } finally {
      setSaving(false);
    }
  };

  const options = (): ChoiceOption<string>[] => {
    const list = memoryLlm().available.map((m) => ({ value: m.id, label: m.label || m.id }));
    return memoryLlm().model === null ? [{ value: "", label: translate("settings.memoryModel.inherited") }, ...list] : list;
  };

  return (
    <div class="mt-4" data-memory-model-card="">
      <h3 class="text-sm font-semibold">{translate("settings.memoryModel.title")}</h3>
      <p class="mb-2 text-xs text-muted">{translate("settings.memoryModel.description")}</p>
      <SettingsCard>
        <Show when={state() !== "error"} fallback={<ErrorRow message={`${translate("settings.memoryModel.loadFailed")}：${error()}`} onRetry={() => void load()} />}>
          <Show when={state() === "ready"} fallback={<LoadingRow />}>
            <SettingsRow label={translate("settings.memoryModel.current")} tip={translate("settings.memoryModel.inheritPolicy")}>
              <Dropdown
                value={memoryLlm().model ?? ""}
                options={options()}
                label={translate("settings.memoryModel.current")}
                disabled={saving()}
                attrs={{ "data-memory-model": "" }}
                onChange={(model) => void choose(model)}
              />
            </SettingsRow>
          </Show>
        </Show>
      </SettingsCard>
    </div>
  );
}
