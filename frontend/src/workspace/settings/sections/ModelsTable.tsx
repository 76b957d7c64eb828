// The models table: one collapsible group per connected provider (cloud, custom, recommended,
// other) with each model's name, its "<provider>/<model>" key, capability badges and context.
import ChevronRight from "lucide-solid/icons/chevron-right";
import { createMemo, For, Show, type JSX } from "solid-js";
import { translate } from "../../../foundation/i18n/translate";
import { modelRowFacts } from "../providers/modelTable";
import { modelKey, modelTableGroups, type Model } from "../providers/providersModel";
import { models, providers } from "../providers/providerLists";
import { Badge, SettingsCard } from "../widgets";

export function ModelsTable(): JSX.Element {
  const groups = createMemo(() => modelTableGroups(providers(), models()));
  return (
    <SettingsCard>
      <For each={groups()}>
        {(group) => (
          <details open class="group border-b border-panel-3 px-4 py-2 last:border-b-0" data-model-group={group.provider.id}>
            <summary class="flex cursor-pointer list-none items-center gap-2 text-sm font-medium text-fg">
              <ChevronRight size={14} class="shrink-0 text-muted transition-transform group-open:rotate-90" aria-hidden="true" />
              <span>{group.provider.name}</span>
              <Badge>{translate("settings.providers.modelCount", { count: group.models.length })}</Badge>
            </summary>
            <Show when={group.models.length > 0} fallback={<p class="py-1 text-xs text-muted">{translate("settings.providers.modelsEmpty")}</p>}>
              <table class="mt-1 w-full table-fixed text-sm">
                <tbody>
                  <For each={group.models}>{(model) => <ModelRow model={model} />}</For>
                </tbody>
              </table>
            </Show>
          </details>
        )}
      </For>
    </SettingsCard>
  );
}

function ModelRow(props: { model: Model }): JSX.Element {
  const facts = () => modelRowFacts(props.model);
  const key = () => modelKey(props.model);
  return (
    <tr data-model={key()} class="align-top">
      <td class="w-1/2 py-1 pr-2">
        <div class="truncate text-fg" title={key()}>
          {props.model.label || props.model.modelId}
        </div>
        <div class="truncate font-mono text-[11px] text-muted" title={key()}>
          {key()}
        </div>
      </td>
      <td class="py-1 pr-2">
        <div class="flex flex-wrap gap-1">
          <Show when={facts().vision}>
            <Badge>{translate("model.vision")}</Badge>
          </Show>
          <Show when={facts().reasoningLevels}>{(count) => <Badge>{translate("settings.providers.reasoningCount", { count: count() })}</Badge>}</Show>
        </div>
      </td>
      <td
        class="py-1 text-right text-xs tabular-nums text-muted"
        data-model-context=""
        title={translate(facts().maximum ? "model.maximumContext" : "model.declaredContext")}
      >
        {facts().context ?? translate("model.capabilitiesUnknown")}
        <Show when={facts().maximum}>{(maximum) => ` / ${translate("model.maximumContext")} ${maximum()}`}</Show>
      </td>
    </tr>
  );
}
