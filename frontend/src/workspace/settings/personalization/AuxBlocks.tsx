// The auxiliary models and the narration settings of the personalization section.
import { createEffect, createSignal, For, Show, type JSX } from "solid-js";
import { clearNarrationDigests } from "../../../conversation/speech/narrationDigest";
import { auxModelOptions, resolveAuxVoiceSelection } from "../../../foundation/engine/ids";
import { translate } from "../../../foundation/i18n/translate";
import { getSetting } from "../../../foundation/settings/store";
import { showToast } from "../../../foundation/ui";
import { Dropdown, SettingsButton, SettingsCard, SettingsRow, SettingsSection } from "../widgets";
import type { AuxConfigStore } from "./auxConfigStore";
import {
  AUX_CATALOGUE_LIST,
  AUX_FIELDS,
  auxFieldChange,
  auxFieldValue,
  catalogueList,
  DIGEST_SCOPES,
  promptOrNull,
  readDigestScope,
  type AuxField,
  type DigestScopeChoice,
} from "./personalizationModel";

export function PromptArea(props: { value: string; disabled?: boolean; label: string; rows?: number; onInput: (value: string) => void; attrs?: Record<string, string> }): JSX.Element {
  return (
    <textarea
      class="w-full resize-y rounded-md border border-panel-3 bg-panel-2 px-2.5 py-2 text-sm text-fg outline-none focus:border-accent disabled:opacity-60"
      rows={props.rows ?? 4}
      value={props.value}
      disabled={props.disabled}
      aria-label={props.label}
      onInput={(event) => props.onInput(event.currentTarget.value)}
      {...props.attrs}
    />
  );
}

/** The value a dropdown shows: the voice resolves the stored "tts.voice" setting first. */
function storedValue(store: AuxConfigStore, field: AuxField): string {
  const config = store.config() ?? {};
  if (field === "voice") return resolveAuxVoiceSelection(getSetting<string>("tts.voice"), auxFieldValue(config, "voice"));
  return auxFieldValue(config, field);
}

function AuxDropdown(props: { store: AuxConfigStore; field: AuxField }): JSX.Element {
  const [shown, setShown] = createSignal("");
  createEffect(() => setShown(storedValue(props.store, props.field)));
  const options = () => [
    { value: "", label: translate("settings.personal.auxDefault") },
    ...auxModelOptions(catalogueList(props.store.catalogue(), AUX_CATALOGUE_LIST[props.field]), shown()).map((entry) => ({ value: entry.id, label: entry.label })),
  ];
  const choose = async (value: string) => {
    const before = shown();
    if (value === before) return;
    setShown(value);
    if (!(await props.store.save(auxFieldChange(props.field, value)))) setShown(before);
  };
  return (
    <div data-aux-field={props.field}>
      <Dropdown value={shown()} options={options()} label={translate(`settings.personal.aux.${props.field}`)} onChange={(value) => void choose(value)} class="max-w-[16rem]" />
    </div>
  );
}

export function AuxModelsBlock(props: { store: AuxConfigStore }): JSX.Element {
  return (
    <SettingsSection title={translate("settings.personal.auxTitle")} testId="aux">
      <SettingsCard>
        <For each={AUX_FIELDS}>
          {(field) => (
            <SettingsRow label={translate(`settings.personal.aux.${field}`)}>
              <AuxDropdown store={props.store} field={field} />
            </SettingsRow>
          )}
        </For>
      </SettingsCard>
    </SettingsSection>
  );
}

export function NarrationBlock(props: { store: AuxConfigStore }): JSX.Element {
  const [open, setOpen] = createSignal(false);
  const [prompt, setPrompt] = createSignal("");
  const [saving, setSaving] = createSignal(false);
  const [scope, setScope] = createSignal<DigestScopeChoice>("last");
  createEffect(() => {
    const digest = props.store.config()?.ttsDigest;
    setPrompt(digest?.systemPrompt ?? "");
    setScope(readDigestScope(digest?.contextScope));
  });

  const savePrompt = async () => {
    const systemPrompt = promptOrNull(prompt());
    setSaving(true);
    const kept = await props.store.save({ ttsDigest: { systemPrompt } });
    setSaving(false);
    if (!kept) return;
    clearNarrationDigests();
    setPrompt(systemPrompt ?? "");
    showToast(translate("settings.personal.ttsDigestSaved"), "success");
  };
  const chooseScope = async (next: DigestScopeChoice) => {
    const before = scope();
    if (next === before) return;
    setScope(next);
    if (await props.store.save({ ttsDigest: { contextScope: next } })) clearNarrationDigests();
    else setScope(before);
  };

  return (
    <SettingsSection title={translate("settings.personal.ttsTitle")} testId="tts">
      <SettingsCard>
        <div class="border-b border-panel-3 px-4 py-3">
          <button type="button" class="text-left text-sm text-fg" aria-expanded={open()} data-tts-prompt-toggle="" onClick={() => setOpen(!open())}>
            {translate("settings.personal.ttsDigestPrompt")}
            <span class="ml-2 text-xs text-muted">{open() ? "" : translate("settings.personal.ttsDigestExpandHint")}</span>
          </button>
          <Show when={open()}>
            <div class="mt-2 flex flex-col items-end gap-2">
              <PromptArea value={prompt()} label={translate("settings.personal.ttsDigestPrompt")} disabled={saving()} onInput={setPrompt} attrs={{ "data-tts-prompt": "" }} />
              <SettingsButton primary busy={saving()} data-tts-prompt-save="" onClick={() => void savePrompt()}>
                {translate("common.save")}
              </SettingsButton>
            </div>
          </Show>
        </div>
        <SettingsRow label={translate("settings.personal.ttsDigestScope")}>
          <div data-tts-scope="">
            <Dropdown
              value={scope()}
              label={translate("settings.personal.ttsDigestScope")}
              options={DIGEST_SCOPES.map((value) => ({ value, label: translate(`settings.personal.ttsDigestScope.${value}`) }))}
              onChange={(value) => void chooseScope(value)}
            />
          </div>
        </SettingsRow>
      </SettingsCard>
    </SettingsSection>
  );
}
