// The custom providers: one row each (refresh its models, delete on a second click, expand to
// choose which of its models are offered) and the add form, which checks the address and key
// before anything is sent.
import ChevronRight from "lucide-solid/icons/chevron-right";
import RefreshCw from "lucide-solid/icons/refresh-cw";
import { createSignal, For, onCleanup, Show, type JSX } from "solid-js";
import { agentApi } from "../../../foundation/engine";
import { translate } from "../../../foundation/i18n/translate";
import { showToast } from "../../../foundation/ui";
import { errorText } from "../engineList";
import { refreshCustomProvider, refreshingProvider, selectionWriting, setModelSelected } from "../providers/customProviders";
import { disconnectProvider, providerListPorts } from "../providers/providerEngine";
import { forgetSelection, openSelection, providerSelections } from "../providers/providerLists";
import { ProviderRowsById } from "../providers/rowsById";
import {
  CUSTOM_API_LABELS,
  CUSTOM_API_TYPES,
  CUSTOM_BASE_URL_PLACEHOLDERS,
  customProviderRequest,
  EMPTY_CUSTOM_PROVIDER_FORM,
  isKimiOfficialUrl,
  type CustomApiType,
  type Provider,
} from "../providers/providersModel";
import { Badge, SegmentedControl, SettingsButton, SettingsCard, Spinner, StatusDot, TextInput } from "../widgets";

export function CustomProviders(props: { list: Provider[]; onSaved: () => Promise<void> }): JSX.Element {
  const [formOpen, setFormOpen] = createSignal(false);
  return (
    <div class="mt-4">
      <h3 class="text-sm font-semibold">{translate("settings.providers.customListTitle")}</h3>
      <p class="mb-2 text-xs text-muted">{translate("settings.providers.customSubtitle")}</p>
      <Show when={props.list.length > 0}>
        <SettingsCard>
          <ProviderRowsById list={props.list}>{(provider) => <CustomProviderRow provider={provider()} />}</ProviderRowsById>
        </SettingsCard>
      </Show>
      <div class="mt-2">
        <SettingsButton data-add-custom="" aria-expanded={formOpen()} onClick={() => setFormOpen(!formOpen())}>
          {translate("providers.addCustom")}
        </SettingsButton>
      </div>
      <Show when={formOpen()}>
        <AddCustomProviderForm onClose={() => setFormOpen(false)} onSaved={props.onSaved} />
      </Show>
    </div>
  );
}

function CustomProviderRow(props: { provider: Provider }): JSX.Element {
  const id = () => props.provider.id;
  const [open, setOpen] = createSignal(false);
  const [confirmingDelete, setConfirmingDelete] = createSignal(false);
  const [deleting, setDeleting] = createSignal(false);
  const refreshing = () => refreshingProvider() === id();
  // A closed or vanished row stops following its selection.
  onCleanup(() => open() && forgetSelection(id()));

  const toggle = () => {
    const next = !open();
    setOpen(next);
    if (!next) return forgetSelection(id());
    // A selection that cannot be read closes the row again rather than loading forever.
    void openSelection(providerListPorts, id()).catch((failure) => {
      showToast(errorText(failure), "error");
      setOpen(false);
      forgetSelection(id());
    });
  };
  const refresh = async () => {
    try {
      const added = await refreshCustomProvider(providerListPorts, id());
      if (added === null) return;
      showToast(added > 0 ? translate("settings.providers.customRefreshDone", { count: added }) : translate("settings.providers.customRefreshNone"), "success");
    } catch (failure) {
      showToast(errorText(failure), "error");
    }
  };
  const remove = async () => {
    if (!confirmingDelete()) return setConfirmingDelete(true);
    setConfirmingDelete(false);
    setDeleting(true);
    try {
      await disconnectProvider(id());
      showToast(translate("settings.providers.disconnectDone"), "success");
    } catch (failure) {
      showToast(errorText(failure), "error");
    } finally {
      setDeleting(false);
    }
  };

  return (
    <div class="border-b border-panel-3 last:border-b-0" data-custom-provider={id()}>
      <div class="flex items-center gap-2 px-4 py-2">
        <button type="button" class="flex min-w-0 flex-1 items-center gap-2 text-left" aria-expanded={open()} data-custom-toggle="" onClick={toggle}>
          <ChevronRight size={14} class={`shrink-0 text-muted transition-transform ${open() ? "rotate-90" : ""}`} aria-hidden="true" />
          <StatusDot on={props.provider.connected === true} />
          <span class="truncate font-medium">{props.provider.name}</span>
          <span class="truncate text-xs text-muted" title={id()}>
            {id()}
          </span>
          <Badge>{translate("settings.providers.modelCount", { count: props.provider.models?.length ?? 0 })}</Badge>
        </button>
        <SettingsButton
          disabled={refreshingProvider() !== null}
          aria-busy={refreshing() ? "true" : undefined}
          data-custom-refresh=""
          onClick={() => void refresh()}
        >
          <RefreshCw size={12} class={refreshing() ? "animate-spin" : ""} aria-hidden="true" />
          {translate("settings.providers.customRefresh")}
        </SettingsButton>
        <SettingsButton danger={confirmingDelete()} busy={deleting()} data-custom-delete="" onClick={() => void remove()} onBlur={() => setConfirmingDelete(false)}>
          {translate(confirmingDelete() ? "settings.providers.customConfirmDelete" : "common.delete")}
        </SettingsButton>
      </div>
      <Show when={open()}>
        <ModelSelection providerId={id()} />
      </Show>
    </div>
  );
}

function ModelSelection(props: { providerId: string }): JSX.Element {
  const list = () => providerSelections()[props.providerId];
  const choose = async (modelId: string, selected: boolean) => {
    try {
      await setModelSelected(providerListPorts, props.providerId, modelId, selected);
    } catch (failure) {
      showToast(errorText(failure), "error");
    }
  };
  return (
    <div class="px-10 pb-3" data-custom-selection={props.providerId}>
      <Show
        when={list()}
        fallback={
          <div class="flex items-center gap-2 text-xs text-muted">
            <Spinner size={12} />
            {translate("settings.providers.customSelectionLoading")}
          </div>
        }
      >
        {(models) => (
          <>
            <div class="mb-1 text-xs text-muted" data-custom-selection-count="">
              {translate("settings.providers.customSelectionCount", { selected: models().filter((m) => m.selected).length, total: models().length })}
            </div>
            <div class="grid grid-cols-2 gap-x-4 gap-y-1">
              <For each={models()}>
                {(model) => (
                  <label class="flex min-w-0 items-center gap-2 text-sm" title={model.id}>
                    <input
                      type="checkbox"
                      class="accent-[var(--ma-accent)]"
                      checked={model.selected}
                      disabled={selectionWriting()}
                      data-selection-model={model.id}
                      onChange={(event) => {
                        // The box shows the selection's state, which the write sets at once.
                        event.currentTarget.checked = model.selected;
                        void choose(model.id, !model.selected);
                      }}
                    />
                    <span class="truncate">{model.label || model.id}</span>
                  </label>
                )}
              </For>
            </div>
          </>
        )}
      </Show>
    </div>
  );
}

function AddCustomProviderForm(props: { onClose: () => void; onSaved: () => Promise<void> }): JSX.Element {
  const [form, setForm] = createSignal({ ...EMPTY_CUSTOM_PROVIDER_FORM });
  const [error, setError] = createSignal<string | null>(null);
  const [saving, setSaving] = createSignal(false);
  const edit = (patch: Partial<typeof EMPTY_CUSTOM_PROVIDER_FORM>, clearsError = false) => {
    setForm({ ...form(), ...patch });
    if (clearsError) setError(null);
  };
  const save = async () => {
    const request = customProviderRequest(form());
    if (!request) return setError(translate("settings.providers.customFetchInvalid"));
    setSaving(true);
    try {
      await agentApi.addCustomProvider!(request);
      setForm({ ...EMPTY_CUSTOM_PROVIDER_FORM });
      props.onClose();
      showToast(translate("settings.providers.customSaved"), "success");
      await props.onSaved();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setSaving(false);
    }
  };
  return (
    <SettingsCard class="mt-2">
      <div class="flex flex-col gap-2 px-4 py-3" data-custom-form="">
        <SegmentedControl
          value={form().api}
          options={CUSTOM_API_TYPES.map((value) => ({ value, label: CUSTOM_API_LABELS[value] }))}
          onChange={(api: CustomApiType) => edit({ api }, true)}
        />
        <TextInput value={form().name} placeholder="default" onInput={(name) => edit({ name })} />
        <TextInput value={form().baseUrl} placeholder={CUSTOM_BASE_URL_PLACEHOLDERS[form().api]} monospace onInput={(baseUrl) => edit({ baseUrl }, true)} />
        <Show when={isKimiOfficialUrl(form().baseUrl)}>
          <p class="text-xs text-warning">{translate("settings.providers.kimiCompatWarn")}</p>
        </Show>
        <TextInput type="password" value={form().apiKey} placeholder={translate("settings.providers.customApiKey")} onInput={(apiKey) => edit({ apiKey })} />
        <Show when={error()}>
          <p class="text-xs text-danger" data-custom-error="">
            {error()}
          </p>
        </Show>
        <div class="flex gap-2">
          <SettingsButton primary busy={saving()} data-custom-save="" onClick={() => void save()}>
            {translate(saving() ? "settings.providers.customPreviewSaving" : "common.save")}
          </SettingsButton>
          <SettingsButton onClick={() => props.onClose()}>{translate("common.cancel")}</SettingsButton>
        </div>
      </div>
    </SettingsCard>
  );
}
