// The AI provider panel of one app: per slot the enabled provider groups and their models, the
// chosen model marked. A choice is shown only once the daemon has stored it.
import { createSignal, For, onMount, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { Button, ModalDialog } from "../../foundation/ui";
import { categoryName } from "./categoryName";
import { fetchProviderSlots, fetchSlotChoices, saveSlotChoice, type ProviderGroup, type ProviderSlot, type SlotChoice } from "./providerApi";

export interface ProviderPanelProps {
  pluginId: string;
  pluginName: string;
  onClose(): void;
}

export function ProviderPanel(props: ProviderPanelProps): JSX.Element {
  const [slots, setSlots] = createSignal<ProviderSlot[] | null>(null);
  const [choices, setChoices] = createSignal<Record<string, SlotChoice>>({});
  const appId = props.pluginId;

  onMount(() => {
    void Promise.all([fetchProviderSlots(appId), fetchSlotChoices(appId)]).then(([loadedSlots, loadedChoices]) => {
      setChoices(loadedChoices);
      setSlots(loadedSlots);
    });
  });

  async function choose(slot: string, choice: SlotChoice): Promise<void> {
    if (await saveSlotChoice(appId, slot, choice)) setChoices((current) => ({ ...current, [slot]: choice }));
  }

  function recharge(): void {
    props.onClose();
    setTimeout(() => window.dispatchEvent(new CustomEvent("zuvi:open-recharge")), 0);
  }

  const isChosen = (slot: string, group: ProviderGroup, modelId: string) => {
    const choice = choices()[slot];
    return choice?.providerId === group.id && choice.modelId === modelId;
  };

  const title = () => translate("apps.providers.title", { name: props.pluginName });

  return (
    <ModalDialog label={title()} onClose={props.onClose} widthClass="w-[520px] max-w-[calc(100vw-32px)]">
      <div class="flex max-h-[70vh] flex-col gap-3 text-sm" data-testid="provider-panel" data-plugin-id={appId}>
        <header class="flex items-center gap-2">
          <h2 class="flex-1 text-base font-semibold">{title()}</h2>
          <button type="button" class="rounded px-1 text-lg leading-none text-muted hover:text-fg" aria-label={translate("apps.providers.close")} onClick={props.onClose}>
            ×
          </button>
        </header>
        <div class="min-h-0 flex-1 overflow-auto">
          <Show when={slots()} fallback={<p class="text-muted">{translate("apps.providers.loading")}</p>}>
            {(loaded) => (
              <Show when={loaded().length > 0} fallback={<p class="text-muted">{translate("apps.providers.noSlots")}</p>}>
                <For each={loaded()}>
                  {(slot) => (
                    <section class="mb-3 flex flex-col gap-2" data-slot={slot.slot}>
                      <h3 class="flex items-baseline gap-2 font-medium">
                        <span>{slot.label}</span>
                        <span class="text-xs text-muted">{categoryName(slot.category)}</span>
                      </h3>
                      <For each={slot.groups}>
                        {(group) => (
                          <div class="flex flex-col gap-1 rounded-md bg-panel-2 p-2" data-provider-group={group.id}>
                            <div class="flex items-center gap-2">
                              <span class="flex-1 font-medium">{group.name}</span>
                              <span class="rounded bg-panel-3 px-1.5 text-xs text-muted">{translate("apps.providers.unifiedBilling")}</span>
                              <Button size="sm" onClick={recharge}>
                                {translate("apps.providers.recharge")}
                              </Button>
                            </div>
                            <Show when={group.models.length > 0} fallback={<p class="text-xs text-muted">{translate("apps.providers.noModels")}</p>}>
                              <For each={group.models}>
                                {(model) => (
                                  <label class="flex cursor-pointer items-start gap-2 rounded px-1 py-0.5 hover:bg-panel-3">
                                    <input
                                      type="radio"
                                      class="mt-1"
                                      name={`provider-slot-${slot.slot}`}
                                      value={`${group.id}/${model.id}`}
                                      checked={isChosen(slot.slot, group, model.id)}
                                      data-chosen={String(isChosen(slot.slot, group, model.id))}
                                      onChange={(event) => {
                                        // The slot's radios show what the daemon stored, not the click.
                                        const radios = event.currentTarget.closest("[data-slot]")?.querySelectorAll<HTMLInputElement>("input[type=radio]") ?? [];
                                        for (const radio of radios) radio.checked = radio.dataset.chosen === "true";
                                        void choose(slot.slot, { providerId: group.id, modelId: model.id });
                                      }}
                                    />
                                    <span class="flex min-w-0 flex-col">
                                      <span>{model.name}</span>
                                      <Show when={model.description}>
                                        <span class="text-xs text-muted">{model.description}</span>
                                      </Show>
                                      <span class="font-mono text-xs text-muted">{model.id}</span>
                                    </span>
                                  </label>
                                )}
                              </For>
                            </Show>
                          </div>
                        )}
                      </For>
                    </section>
                  )}
                </For>
              </Show>
            )}
          </Show>
        </div>
        <footer class="flex justify-end">
          <Button onClick={props.onClose}>{translate("apps.providers.close")}</Button>
        </footer>
      </div>
    </ModalDialog>
  );
}
