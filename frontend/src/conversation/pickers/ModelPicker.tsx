// The model picker: models grouped by provider with a search, capability badges and measured speed.
import ChevronDown from "lucide-solid/icons/chevron-down";
import ChevronRight from "lucide-solid/icons/chevron-right";
import { createSignal, For, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { Popover } from "../../foundation/ui";
import { findModel, groupModelsByProvider, sameModel, type CatalogModel, type CatalogProvider, type ModelRef } from "../homeModel/catalog";
import { modelSpeedLabel } from "./modelSpeedStore";

export interface ModelPickerProps {
  models: readonly CatalogModel[];
  providers: readonly CatalogProvider[];
  value: ModelRef | null;
  onChange: (choice: ModelRef) => void;
  triggerVariant?: "toolbar" | "filled" | "form";
  triggerTip?: string;
  triggerClass?: string;
  panelClass?: string;
  placeholder?: string;
  disabled?: boolean;
  truncateTrigger?: boolean;
  defaultChoice?: { label: string; onSelect: () => void };
}

/** Which provider groups are open: by the user's choice without a search, all but the closed
 * ones during a search. */
export interface ModelGroupExpansion {
  expanded: Set<string>;
  search: { query: string; closed: Set<string> };
}

export function isGroupOpen(expansion: ModelGroupExpansion, providerId: string): boolean {
  return expansion.search.query.trim() ? !expansion.search.closed.has(providerId) : expansion.expanded.has(providerId);
}

export function toggleGroup(expansion: ModelGroupExpansion, providerId: string): ModelGroupExpansion {
  const flip = (set: Set<string>) => {
    const next = new Set(set);
    if (!next.delete(providerId)) next.add(providerId);
    return next;
  };
  return expansion.search.query.trim()
    ? { ...expansion, search: { ...expansion.search, closed: flip(expansion.search.closed) } }
    : { ...expansion, expanded: flip(expansion.expanded) };
}

const knownCapabilities = (model: CatalogModel) => model.capabilitySource !== "unknown";

/** The badges of a model row: vision, reasoning and speed, joined by " · ". */
export function modelBadges(model: CatalogModel): string {
  const badges: string[] = [];
  if (knownCapabilities(model) && model.capabilities?.vision) badges.push(translate("model.vision"));
  if (knownCapabilities(model) && !model.thinkingUnverified && (model.capabilities?.reasoningLevels?.length ?? 0) > 0) {
    badges.push(translate("model.reasoning"));
  }
  const speed = modelSpeedLabel(model.providerId, model.modelId);
  if (speed) badges.push(speed);
  return badges.join(" · ");
}

export function modelRowTip(model: CatalogModel): string {
  if (!knownCapabilities(model)) return translate("model.capabilitiesUnknown");
  const format = (value: number | undefined) => (typeof value === "number" ? value.toLocaleString() : "—");
  let tip = `${translate("model.declaredContext")}: ${format(model.capabilities?.contextLimit)}`;
  if (typeof model.maxContextWindow === "number") tip += ` · ${translate("model.maximumContext")}: ${format(model.maxContextWindow)}`;
  return tip;
}

export function ModelPicker(props: ModelPickerProps): JSX.Element {
  const [open, setOpen] = createSignal(false);
  const [expansion, setExpansion] = createSignal<ModelGroupExpansion>({ expanded: new Set(), search: { query: "", closed: new Set() } });
  const query = () => expansion().search.query;
  const setQuery = (text: string) =>
    setExpansion((current) => (current.search.query === text ? current : { ...current, search: { query: text, closed: new Set() } }));
  const groups = () => groupModelsByProvider(props.models, props.providers, query());
  const selected = () => findModel(props.models, props.value);
  const providerName = (id: string) => props.providers.find((provider) => provider.id === id)?.name || id;
  const label = (model: CatalogModel | undefined, ref: ModelRef | null) => model?.label || ref?.modelId || "";

  const triggerText = () => {
    if (!props.value) return props.placeholder ?? translate("home.model");
    const name = label(selected(), props.value);
    return props.triggerVariant === "filled" ? `${providerName(props.value.providerId)}/${name}` : name;
  };
  const triggerTip = () => {
    if (props.triggerVariant === "toolbar" && props.value) {
      return `${providerName(props.value.providerId)}/${label(selected(), props.value)} — ${props.triggerTip ?? ""}`;
    }
    return props.triggerTip;
  };

  const choose = (model: CatalogModel, close: () => void) => {
    props.onChange({ providerId: model.providerId, modelId: model.modelId });
    setQuery("");
    close();
  };

  return (
    <Popover
      open={open()}
      onOpenChange={setOpen}
      panelClass={`w-[320px] ${props.panelClass ?? ""}`}
      trigger={(_, toggle) => (
        <button
          type="button"
          class={`inline-flex h-7 max-w-[220px] items-center gap-1 rounded-md px-2 text-xs ${
            props.triggerVariant === "form" || !props.triggerVariant ? "border border-panel-3 bg-panel" : "text-muted hover:bg-panel-2 hover:text-fg"
          } disabled:opacity-50 ${props.triggerClass ?? ""}`}
          title={triggerTip()}
          disabled={props.disabled}
          data-testid="model-picker-trigger"
          onClick={toggle}
        >
          <span class={props.truncateTrigger === false ? "" : "truncate"}>{triggerText()}</span>
          <ChevronDown size={12} class="shrink-0" />
        </button>
      )}
    >
      {(close) => (
        <div class="flex max-h-[400px] flex-col gap-1 p-1 text-xs" data-testid="model-picker-panel">
          <input
            class="h-7 rounded-md border border-panel-3 bg-panel px-2 text-fg outline-none focus:border-accent"
            placeholder={translate("model.searchPlaceholder")}
            value={query()}
            onInput={(event) => setQuery(event.currentTarget.value)}
          />
          <Show when={props.defaultChoice}>
            {(choice) => (
              <button type="button" class="rounded-md px-2 py-1.5 text-left hover:bg-panel-2" onClick={() => (choice().onSelect(), close())}>
                {choice().label}
              </button>
            )}
          </Show>
          <div class="flex flex-col overflow-y-auto">
            <For each={groups()} fallback={<div class="px-2 py-2 text-muted">{translate("home.modelsEmpty")}</div>}>
              {(group) => {
                const groupOpen = () => isGroupOpen(expansion(), group.providerId);
                return (
                  <div data-testid="model-group" data-provider={group.providerId}>
                    <button
                      type="button"
                      class="flex w-full items-center gap-1 rounded-md px-1.5 py-1 text-left font-medium text-muted hover:bg-panel-2"
                      aria-expanded={groupOpen()}
                      onClick={() => setExpansion((current) => toggleGroup(current, group.providerId))}
                    >
                      {groupOpen() ? <ChevronDown size={12} /> : <ChevronRight size={12} />}
                      <span class="truncate">{group.name}</span>
                      <span class="ml-auto text-[10px]">{group.models.length}</span>
                    </button>
                    <Show when={groupOpen()}>
                      <For each={group.models}>
                        {(model) => (
                          <button
                            type="button"
                            class={`flex w-full items-center gap-2 rounded-md py-1.5 pl-6 pr-2 text-left hover:bg-panel-2 ${
                              sameModel(model, props.value) ? "bg-accent-soft text-accent" : ""
                            }`}
                            title={modelRowTip(model)}
                            data-testid="model-row"
                            data-model={`${model.providerId}/${model.modelId}`}
                            onClick={() => choose(model, close)}
                          >
                            <span class="truncate">{model.label || model.modelId}</span>
                            <span class="ml-auto shrink-0 text-[10px] text-muted" data-testid="model-badges">
                              {modelBadges(model)}
                            </span>
                          </button>
                        )}
                      </For>
                    </Show>
                  </div>
                );
              }}
            </For>
          </div>
        </div>
      )}
    </Popover>
  );
}
