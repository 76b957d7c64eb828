// The manual models dialog of a connected provider: add a model the provider's catalogue lacks,
// modelled on one of its known models, and manage the ones added before. While a request runs
// Escape and the backdrop leave the dialog open.
import { createSignal, For, onCleanup, Show, type JSX } from "solid-js";
import { agentApi } from "../../../foundation/engine";
import { translate } from "../../../foundation/i18n/translate";
import { ModalDialog, showToast } from "../../../foundation/ui";
import { errorText } from "../engineList";
import {
  additionalModelRequest,
  effortsText,
  readAdditionalModels,
  type AdditionalModels,
  type ManualModelForm,
  type ManualModelProblem,
} from "../providers/manualModels";
import { Dropdown, ErrorRow, LoadingRow, SettingsButton, Switch, TextInput } from "../widgets";

export interface ManualModelsDialogProps {
  providerId: string;
  providerName: string;
  onClose: () => void;
  /** Reloads the provider list (the models changed). */
  onChanged: () => Promise<void>;
}

const PROBLEM_TEXT: Record<ManualModelProblem, string> = {
  modelId: "settings.additionalModels.modelIdRequired",
  template: "settings.additionalModels.missingTemplate",
  number: "settings.additionalModels.invalidNumber",
};

const emptyForm = (templateModelId = ""): ManualModelForm => ({
  modelId: "",
  label: "",
  templateModelId,
  reasoning: false,
  vision: false,
  contextWindow: "",
  maxTokens: "",
});

export function ManualModelsDialog(props: ManualModelsDialogProps): JSX.Element {
  const [data, setData] = createSignal<AdditionalModels | null>(null);
  const [loadError, setLoadError] = createSignal<string | null>(null);
  const [form, setForm] = createSignal(emptyForm());
  const [formError, setFormError] = createSignal<string | null>(null);
  const [busy, setBusy] = createSignal(false);
  const [confirmingRemove, setConfirmingRemove] = createSignal<string | null>(null);
  let alive = true;
  onCleanup(() => (alive = false));

  const load = async () => {
    setLoadError(null);
    try {
      const answer = readAdditionalModels(await agentApi.listAdditionalModels!(props.providerId));
      if (!alive) return;
      setData(answer);
      if (!answer.templates.some((t) => t.modelId === form().templateModelId)) setForm({ ...form(), templateModelId: answer.templates[0]?.modelId ?? "" });
    } catch (failure) {
      if (alive) setLoadError(errorText(failure));
    }
  };
  void load();

  /** Runs one request at a time; the list and the provider list reload after a change. */
  const run = async (work: () => Promise<unknown>, done: string, after?: () => void): Promise<void> => {
    if (busy()) return;
    setBusy(true);
    try {
      await work();
      if (!alive) return;
      showToast(translate(done), "success");
      after?.();
      await props.onChanged().catch(() => undefined);
      if (alive) await load();
    } catch (failure) {
      if (alive) showToast(errorText(failure), "error");
    } finally {
      setBusy(false);
    }
  };

  const save = () => {
    const request = additionalModelRequest(form());
    if ("problem" in request) return setFormError(translate(PROBLEM_TEXT[request.problem]));
    setFormError(null);
    void run(() => agentApi.addAdditionalModel!(props.providerId, request.body), "settings.additionalModels.saved", () => props.onClose());
  };
  const edit = (patch: Partial<ManualModelForm>) => {
    setForm({ ...form(), ...patch });
    setFormError(null);
  };
  const close = () => {
    if (!busy()) props.onClose();
  };
  const templateLabel = (id: string) => data()?.templates.find((t) => t.modelId === id)?.label || id;
  const title = () => `${translate("settings.additionalModels.title")} · ${props.providerName}`;

  return (
    <ModalDialog label={title()} widthClass="w-[520px]" onClose={close}>
      <div class="flex max-h-[80vh] flex-col gap-3 overflow-y-auto text-sm" data-manual-dialog={props.providerId}>
        <h2 class="text-base font-semibold">{title()}</h2>
        <p class="text-xs text-muted">{translate("settings.additionalModels.hint")}</p>
        <Show when={!loadError()} fallback={<ErrorRow message={`${translate("settings.additionalModels.loadFailed")}：${loadError()}`} onRetry={() => void load()} />}>
          <Show when={data()} fallback={<LoadingRow />}>
            {(loaded) => (
              <>
                <div class="grid grid-cols-[8rem_1fr] items-center gap-x-3 gap-y-2" data-manual-form="">
                  <label class="text-xs text-muted">{translate("settings.additionalModels.modelId")}</label>
                  <input
                    class="h-8 rounded-md border border-panel-3 bg-panel-2 px-2.5 font-mono text-sm text-fg outline-none focus:border-accent"
                    value={form().modelId}
                    aria-label={translate("settings.additionalModels.modelId")}
                    spellcheck={false}
                    autocomplete="off"
                    data-manual-model-id=""
                    ref={(input) => queueMicrotask(() => input.focus())}
                    onInput={(event) => edit({ modelId: event.currentTarget.value })}
                  />
                  <label class="text-xs text-muted">{translate("settings.additionalModels.label")}</label>
                  <TextInput value={form().label} label={translate("settings.additionalModels.label")} onInput={(label) => edit({ label })} />
                  <label class="text-xs text-muted">{translate("settings.additionalModels.reference")}</label>
                  <Show when={loaded().templates.length > 0} fallback={<span class="text-xs text-warning">{translate("settings.additionalModels.missingTemplate")}</span>}>
                    <Dropdown
                      value={form().templateModelId}
                      options={loaded().templates.map((t) => ({ value: t.modelId, label: t.label || t.modelId }))}
                      label={translate("settings.additionalModels.reference")}
                      attrs={{ "data-manual-template": "" }}
                      onChange={(templateModelId) => edit({ templateModelId })}
                    />
                  </Show>
                  <label class="text-xs text-muted">{translate("settings.additionalModels.capabilities")}</label>
                  <div class="flex items-center gap-4">
                    <span class="flex items-center gap-2">
                      <Switch checked={form().reasoning} title={translate("settings.additionalModels.reasoning")} onChange={(reasoning) => edit({ reasoning })} />
                      {translate("settings.additionalModels.reasoning")}
                    </span>
                    <span class="flex items-center gap-2">
                      <Switch checked={form().vision} title={translate("settings.additionalModels.vision")} onChange={(vision) => edit({ vision })} />
                      {translate("settings.additionalModels.vision")}
                    </span>
                  </div>
                  <label class="text-xs text-muted">{translate("settings.additionalModels.contextWindow")}</label>
                  <TextInput value={form().contextWindow} placeholder={translate("settings.additionalModels.optional")} label={translate("settings.additionalModels.contextWindow")} onInput={(contextWindow) => edit({ contextWindow })} />
                  <label class="text-xs text-muted">{translate("settings.additionalModels.maxTokens")}</label>
                  <TextInput value={form().maxTokens} placeholder={translate("settings.additionalModels.optional")} label={translate("settings.additionalModels.maxTokens")} onInput={(maxTokens) => edit({ maxTokens })} />
                </div>
                <Show when={formError()}>
                  <p class="text-xs text-danger" data-manual-error="">
                    {formError()}
                  </p>
                </Show>
                <div class="flex justify-end gap-2">
                  <SettingsButton disabled={busy()} onClick={close}>
                    {translate("common.cancel")}
                  </SettingsButton>
                  <SettingsButton primary busy={busy()} disabled={loaded().templates.length === 0} data-manual-save="" onClick={save}>
                    {translate("common.save")}
                  </SettingsButton>
                </div>
                <div class="border-t border-panel-3 pt-2">
                  <div class="mb-1 text-xs font-semibold">{translate("settings.additionalModels.configured")}</div>
                  <Show when={loaded().models.length > 0} fallback={<p class="text-xs text-muted">{translate("settings.additionalModels.empty")}</p>}>
                    <For each={loaded().models}>
                      {(model) => (
                        <div class="flex items-center gap-2 py-1" data-manual-configured={model.id}>
                          <span class="min-w-0 flex-1 truncate font-mono text-xs" title={model.id}>
                            {model.id}
                            <Show when={effortsText(model)}>{(efforts) => <span class="ml-2 font-sans text-muted">{efforts()}</span>}</Show>
                          </span>
                          <Show when={form().templateModelId}>
                            <SettingsButton
                              disabled={busy()}
                              data-manual-apply=""
                              onClick={() =>
                                void run(
                                  () => agentApi.applyAdditionalModelReference!(props.providerId, model.id, form().templateModelId),
                                  "settings.additionalModels.referenceApplied",
                                )
                              }
                            >
                              {translate("settings.additionalModels.applyReference", { model: templateLabel(form().templateModelId) })}
                            </SettingsButton>
                          </Show>
                          <SettingsButton
                            danger={confirmingRemove() === model.id}
                            disabled={busy()}
                            data-manual-remove=""
                            onBlur={() => setConfirmingRemove(null)}
                            onClick={() => {
                              if (confirmingRemove() !== model.id) return setConfirmingRemove(model.id);
                              setConfirmingRemove(null);
                              void run(() => agentApi.removeAdditionalModel!(props.providerId, model.id), "settings.additionalModels.removed");
                            }}
                          >
                            {translate(confirmingRemove() === model.id ? "settings.additionalModels.removeConfirm" : "common.delete")}
                          </SettingsButton>
                        </div>
                      )}
                    </For>
                  </Show>
                </div>
              </>
            )}
          </Show>
        </Show>
      </div>
    </ModalDialog>
  );
}
