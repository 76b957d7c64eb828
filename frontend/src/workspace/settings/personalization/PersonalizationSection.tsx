// The personalization section: the persona, the default model and thinking level of new
// sessions, the auxiliary models, narration and the home recommendations prompt.
import { createEffect, createMemo, createSignal, For, on, onMount, type JSX } from "solid-js";
import { groupModelsByProvider, THINKING_LEVELS, type CatalogModel, type CatalogProvider, type ThinkingLevel } from "../../../conversation/homeModel/catalog";
import { resolveDefaultModelSetting } from "../../../conversation/homeModel/defaultModelSetting";
import { agentApi } from "../../../foundation/engine/agentApi";
import { keySegment } from "../../../foundation/i18n/keySegment";
import { translate } from "../../../foundation/i18n/translate";
import { getSetting, loadSettings, settingsStore } from "../../../foundation/settings/store";
import { showToast } from "../../../foundation/ui";
import { saveSetting } from "../saveSetting";
import { Dropdown, SettingsCard, SettingsRow, SettingsSection } from "../widgets";
import { AuxModelsBlock, NarrationBlock } from "./AuxBlocks";
import { createAuxConfigStore, reloadOnConfigUpdated } from "./auxConfigStore";
import { HomeInsightsBlock } from "./HomeInsightsBlock";
import { PERSONA_ROLES, PERSONA_TEXT_FIELDS, readThinkingLevel } from "./personalizationModel";

/** A free-text setting: stored trimmed on blur when it changed; Enter leaves the field. */
function TextSetting(props: { path: string; label: string; placeholder: string }): JSX.Element {
  const stored = () => {
    const value = getSetting(props.path);
    return typeof value === "string" ? value : "";
  };
  let input: HTMLInputElement | undefined;
  let lastStored = stored();
  const [value, setValue] = createSignal(lastStored);
  // The stored text replaces the field whenever it changes, except while the user is typing.
  createEffect(
    on(stored, (next) => {
      if (input && document.activeElement === input) return;
      lastStored = next;
      setValue(next);
    }),
  );
  const commit = async (raw: string) => {
    const trimmed = raw.trim();
    setValue(trimmed);
    if (trimmed === lastStored) return;
    const previous = lastStored;
    lastStored = trimmed;
    if (!(await saveSetting(props.path, trimmed))) lastStored = previous;
  };
  return (
    <input
      ref={input}
      type="text"
      value={value()}
      placeholder={props.placeholder}
      aria-label={props.label}
      data-persona-field={props.path}
      class="h-8 w-64 rounded-md border border-panel-3 bg-panel-2 px-2.5 text-sm text-fg outline-none focus:border-accent"
      onInput={(event) => setValue(event.currentTarget.value)}
      onKeyDown={(event) => {
        if (event.key === "Enter" && !event.isComposing) event.currentTarget.blur();
      }}
      onBlur={(event) => void commit(event.currentTarget.value)}
    />
  );
}

function PersonaBlock(): JSX.Element {
  const role = () => {
    const value = getSetting("persona.role");
    return typeof value === "string" && (PERSONA_ROLES as readonly string[]).includes(value) ? value : "";
  };
  const chooseRole = async (next: string) => {
    if (next === role()) return;
    if (await saveSetting("persona.role", next)) showToast(translate("settings.personal.saved"), "success");
  };
  return (
    <SettingsSection title={translate("settings.personal.personaTitle")} testId="persona">
      <p class="mb-2 text-xs text-muted">{translate("settings.personal.personaTip")}</p>
      <SettingsCard>
        <SettingsRow label={translate("settings.personal.role")}>
          <div data-persona-role="">
            <Dropdown
              value={role()}
              label={translate("settings.personal.role")}
              options={[{ value: "", label: translate("persona.role.unset") }, ...PERSONA_ROLES.map((value) => ({ value, label: translate(`persona.role.${keySegment(value)}`) }))]}
              onChange={(value) => void chooseRole(value)}
            />
          </div>
        </SettingsRow>
        <For each={PERSONA_TEXT_FIELDS}>
          {(field) => (
            <SettingsRow label={translate(`settings.personal.${field}`)}>
              <TextSetting path={`persona.${field}`} label={translate(`settings.personal.${field}`)} placeholder={translate(`settings.personal.${field}Placeholder`)} />
            </SettingsRow>
          )}
        </For>
      </SettingsCard>
    </SettingsSection>
  );
}

const asList = <T,>(answer: unknown, key: string): T[] => {
  const list = (answer as Record<string, unknown> | null)?.[key];
  return Array.isArray(list) ? (list as T[]) : Array.isArray(answer) ? (answer as T[]) : [];
};

function DefaultModelBlock(): JSX.Element {
  const [models, setModels] = createSignal<CatalogModel[] | null>(null);
  const [providers, setProviders] = createSignal<CatalogProvider[]>([]);
  const loadCatalog = async () => {
    try {
      const [providerAnswer, modelAnswer] = await Promise.all([agentApi.listProviders!(), agentApi.listModels!()]);
      setProviders(asList<CatalogProvider>(providerAnswer, "providers"));
      setModels(asList<CatalogModel>(modelAnswer, "models"));
    } catch (error) {
      showToast(error instanceof Error ? error.message : String(error), "error");
    }
  };
  onMount(() => void loadCatalog());
  reloadOnConfigUpdated(loadCatalog);

  const shownModel = createMemo(() => {
    const resolved = resolveDefaultModelSetting(settingsStore(), models());
    return resolved.status === "ready" && resolved.model ? `${resolved.model.providerId}/${resolved.model.modelId}` : "";
  });
  const options = () => [
    { value: "", label: translate("settings.personal.modelNone") },
    ...groupModelsByProvider(models() ?? [], providers()).flatMap((group) =>
      group.models.map((model) => ({ value: `${model.providerId}/${model.modelId}`, label: `${model.label || model.modelId}`, tip: group.name })),
    ),
  ];
  const level = () => readThinkingLevel(getSetting("vuzadi.defaultThinkingLevel"));

  return (
    <SettingsSection title={translate("settings.personal.modelTitle")} testId="default-model">
      <SettingsCard>
        <SettingsRow label={translate("settings.personal.defaultModel")}>
          <div data-default-model="">
            <Dropdown value={shownModel()} options={options()} label={translate("settings.personal.defaultModel")} onChange={(value) => value && void saveSetting("vuzadi.defaultModel", value)} class="max-w-[16rem]" />
          </div>
        </SettingsRow>
        <SettingsRow label={translate("settings.personal.thinkingLevel")}>
          <div data-default-thinking="">
            <Dropdown<ThinkingLevel>
              value={level()}
              options={THINKING_LEVELS.map((value) => ({ value, label: translate(`thinking.${value}`) }))}
              label={translate("settings.personal.thinkingLevel")}
              onChange={(value) => void saveSetting("vuzadi.defaultThinkingLevel", value)}
            />
          </div>
        </SettingsRow>
      </SettingsCard>
    </SettingsSection>
  );
}

export function PersonalizationSection(): JSX.Element {
  const aux = createAuxConfigStore();
  onMount(() => void loadSettings(true));
  return (
    <div data-personalization-section="">
      <PersonaBlock />
      <DefaultModelBlock />
      <AuxModelsBlock store={aux} />
      <NarrationBlock store={aux} />
      <HomeInsightsBlock store={aux} />
    </div>
  );
}
