// The account and providers section: the cloud provider card, the recommended and other built-in
// providers, custom providers with their add form, and the models table. The lists live at module
// level (providerLists) so a later opening shows the last ones at once.
import { useNavigate } from "@solidjs/router";
import { createMemo, createSignal, For, onCleanup, onMount, Show, type JSX } from "solid-js";
import { normalizeAvatar, versionedAvatarUrl } from "../../../foundation/cloud/avatar";
import { agentApi } from "../../../foundation/engine";
import { registerProviderListReload } from "../../../foundation/engine/windowSideEffects";
import { translate } from "../../../foundation/i18n/translate";
import { getSetting, loadSettings } from "../../../foundation/settings/store";
import { showToast } from "../../../foundation/ui";
import { errorText } from "../engineList";
import { settingsSectionPath } from "../sectionTable";
import { CredentialPoolPanel } from "./CredentialPoolPanel";
import { CustomProviders } from "./CustomProviders";
import { ManualModelsDialog } from "./ManualModelsDialog";
import { MemoryModelCard } from "./MemoryModelCard";
import { ModelsTable } from "./ModelsTable";
import { RuntimePreferencesBlock } from "./RuntimePreferencesBlock";
import { OAuthSignInDialog } from "./OAuthSignInDialog";
import { disconnectProvider, providerListPorts } from "../providers/providerEngine";
import { catalogueRefreshing, providerListsLoaded, providers, refreshCatalogue, reloadProviderLists } from "../providers/providerLists";
import { ProviderRowsById } from "../providers/rowsById";
import { activeSignInKind, providerMatchesSearch, splitBuiltinProviders, supportedSignInKinds, type Provider } from "../providers/providersModel";
import { Badge, ErrorRow, LoadingRow, SettingsButton, SettingsCard, SettingsSection, StatusDot, TextInput } from "../widgets";

type SignIn = (provider: Provider) => void;

export function ProvidersSection(): JSX.Element {
  const navigate = useNavigate();
  const [firstError, setFirstError] = createSignal<string | null>(null);
  const [signingIn, setSigningIn] = createSignal<Provider | null>(null);
  const reload = async (): Promise<void> => {
    try {
      await reloadProviderLists(providerListPorts);
      setFirstError(null);
    } catch (failure) {
      if (!providerListsLoaded()) setFirstError(errorText(failure));
      else showToast(translate("settings.providers.reloadFailed", { message: errorText(failure) }), "error");
    }
  };
  onCleanup(registerProviderListReload(reload));
  onMount(async () => {
    await loadSettings().catch(() => undefined);
    await reload();
    await agentApi.refreshModels!({ force: false }).catch(() => undefined);
    await reload();
  });

  const split = createMemo(() => splitBuiltinProviders(providers()));
  const refresh = async () => {
    try {
      if (await refreshCatalogue(providerListPorts)) showToast(translate("settings.providers.refreshModelsDone"), "success");
    } catch (failure) {
      showToast(translate("settings.providers.refreshModelsFailed", { message: errorText(failure) }), "error");
    }
  };

  return (
    <SettingsSection title={translate("settings.nav.providers")} testId="providers-section">
      <Show when={!firstError()} fallback={<ErrorRow message={`${translate("settings.loadFailed")}：${firstError()}`} onRetry={() => void reload()} />}>
        <Show when={providerListsLoaded()} fallback={<LoadingRow />}>
          <CloudCard provider={providers().find((p) => p.kind === "vuzadi")} />
          <h3 class="mt-4 text-sm font-semibold">{translate("settings.providers.topTitle")}</h3>
          <p class="text-xs text-muted">{translate("settings.providers.topLegend")}</p>
          <SettingsCard>
            <Show when={split().recommended.length > 0} fallback={<div class="px-4 py-3 text-sm text-muted">{translate("settings.empty")}</div>}>
              <ProviderRowsById list={split().recommended}>{(provider) => <ProviderRow provider={provider()} onSignIn={setSigningIn} reload={reload} />}</ProviderRowsById>
            </Show>
          </SettingsCard>
          <MoreProviders others={split().others} onSignIn={setSigningIn} reload={reload} />
          <CustomProviders list={providers().filter((p) => p.kind === "custom")} onSaved={reload} />
          <div class="mt-4 flex items-center justify-between">
            <div>
              <h3 class="text-sm font-semibold">{translate("settings.providers.modelsTitle")}</h3>
              <p class="text-xs text-muted">{translate("settings.providers.modelsSubtitle")}</p>
            </div>
            <SettingsButton busy={catalogueRefreshing()} title={translate("settings.providers.refreshModelsHint")} data-refresh-models="" onClick={() => void refresh()}>
              {translate(catalogueRefreshing() ? "settings.providers.refreshingModels" : "settings.providers.refreshModels")}
            </SettingsButton>
          </div>
          <ModelsTable />
          <MemoryModelCard />
          <RuntimePreferencesBlock />
        </Show>
      </Show>
      <Show when={signingIn()}>
        {(provider) => (
          <OAuthSignInDialog
            providerId={provider().id}
            providerName={provider().name}
            onClose={() => setSigningIn(null)}
            onOpenDependencies={() => navigate(settingsSectionPath("deps"), { replace: true })}
            onCompleted={() => void reload()}
          />
        )}
      </Show>
    </SettingsSection>
  );
}

function CloudCard(props: { provider: Provider | undefined }): JSX.Element {
  const user = () => getSetting<{ avatar?: string; email?: string }>("vuzadi.user");
  const avatar = () => {
    const address = normalizeAvatar(user() ?? {}).avatar;
    return typeof address === "string" && address ? versionedAvatarUrl(address) : null;
  };
  const connected = () => props.provider?.connected === true;
  return (
    <SettingsCard>
      <div class="flex items-center gap-3 px-4 py-3" data-cloud-provider="">
        <Show when={connected() && avatar()} fallback={<div class="h-9 w-9 rounded-full bg-muted/30" />}>
          {(address) => <img class="h-9 w-9 rounded-full" src={address()} alt="" data-cloud-avatar="" />}
        </Show>
        <div class="min-w-0 flex-1">
          <div class="flex items-center gap-2 font-medium">
            {props.provider?.name || "Zuvi AI"}
            <StatusDot on={connected()} />
            <span class="text-xs text-muted">{translate(connected() ? "settings.providers.connected" : "settings.providers.notConnected")}</span>
          </div>
          <Show when={connected() && user()?.email}>
            <div class="text-xs text-muted">{user()!.email}</div>
          </Show>
          <div class="text-xs text-muted">{translate("settings.providers.vuzadiManagedNote")}</div>
        </div>
      </div>
    </SettingsCard>
  );
}

function ProviderRow(props: { provider: Provider; onSignIn: SignIn; reload: () => Promise<void>; compact?: boolean; open?: boolean; onToggle?: () => void }): JSX.Element {
  const [localOpen, setLocalOpen] = createSignal(false);
  const open = () => (props.onToggle ? props.open === true : localOpen());
  const [busy, setBusy] = createSignal(false);
  const disconnect = async () => {
    setBusy(true);
    try {
      await disconnectProvider(props.provider.id);
      showToast(translate("settings.providers.disconnectDone"), "success");
    } catch (failure) {
      showToast(errorText(failure), "error");
    } finally {
      setBusy(false);
    }
  };
  return (
    <div class="border-b border-border/50 last:border-b-0" data-provider={props.provider.id}>
      <button
        type="button"
        class="flex w-full items-center gap-2 px-4 py-2 text-left"
        title={translate("settings.providers.poolExpandTip")}
        aria-expanded={open()}
        onClick={() => (props.onToggle ? props.onToggle() : setLocalOpen(!localOpen()))}
      >
        <StatusDot on={props.provider.connected === true} />
        <span class="font-medium">{props.provider.name}</span>
        <span class="text-xs text-muted" title={props.provider.id}>
          {props.provider.id}
        </span>
        <For each={supportedSignInKinds(props.provider)}>
          {(kind) => (
            <Badge tone={activeSignInKind(props.provider) === kind ? "accent" : "muted"}>
              {translate(kind === "oauth" ? "settings.providers.authOAuth" : "settings.providers.authApiKey")}
            </Badge>
          )}
        </For>
      </button>
      <Show when={open() && (props.provider.connected || supportedSignInKinds(props.provider).length > 0)}>
        <div class="flex gap-2 px-4 pb-3">
          <Show when={props.provider.connected}>
            <ManualModelsButton provider={props.provider} reload={props.reload} />
            <SettingsButton busy={busy()} data-disconnect={props.provider.id} onClick={() => void disconnect()}>
              {translate("common.disconnect")}
            </SettingsButton>
          </Show>
        </div>
        <CredentialPoolPanel provider={props.provider} onSignIn={() => props.onSignIn(props.provider)} reloadProviders={props.reload} />
      </Show>
    </div>
  );
}

function MoreProviders(props: { others: Provider[]; onSignIn: SignIn; reload: () => Promise<void> }): JSX.Element {
  const [shown, setShown] = createSignal(false);
  const [query, setQuery] = createSignal("");
  const [openId, setOpenId] = createSignal<string | null>(null);
  const toggle = () => {
    setShown(!shown());
    if (!shown()) setOpenId(null);
  };
  return (
    <div class="mt-2">
      <SettingsButton data-add-more="" aria-expanded={shown()} onClick={toggle}>
        {translate("providers.addMore")}
      </SettingsButton>
      <Show when={shown()}>
        <div class="mt-2">
          <TextInput value={query()} placeholder={translate("settings.providers.searchPlaceholder")} onInput={setQuery} />
        </div>
        <SettingsCard>
          <ProviderRowsById list={props.others.filter((p) => providerMatchesSearch(p, query()))}>
            {(provider) => (
              <ProviderRow provider={provider()} onSignIn={props.onSignIn} reload={props.reload} compact open={openId() === provider().id} onToggle={() => setOpenId(openId() === provider().id ? null : provider().id)} />
            )}
          </ProviderRowsById>
        </SettingsCard>
        <p class="text-xs text-muted">{translate("settings.providers.registryFootnote")}</p>
      </Show>
    </div>
  );
}

function ManualModelsButton(props: { provider: Provider; reload: () => Promise<void> }): JSX.Element {
  const [open, setOpen] = createSignal(false);
  return (
    <>
      <SettingsButton data-manual-models={props.provider.id} onClick={() => setOpen(true)}>
        {translate("settings.additionalModels.add")}
      </SettingsButton>
      <Show when={open()}>
        <ManualModelsDialog providerId={props.provider.id} providerName={props.provider.name} onClose={() => setOpen(false)} onChanged={props.reload} />
      </Show>
    </>
  );
}
