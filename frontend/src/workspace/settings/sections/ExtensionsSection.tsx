// The extensions section: the engine's extension packages with a switch each, and the dialog that
// installs one from the package registry.
import { createSignal, For, Show, type JSX } from "solid-js";
import { openUrlWithFallback } from "../../../foundation/bridge";
import { agentApi } from "../../../foundation/engine/agentApi";
import { translate } from "../../../foundation/i18n/translate";
import { ModalDialog, showToast } from "../../../foundation/ui";
import { createEngineList, createToggler, EngineListBody, errorText, FolderButton, noteRestart, RefreshButton } from "../engineList";
import { acceptedExtensionPackage } from "../extensionPackage";
import { openFolder } from "../openFolder";
import { Badge, SettingsButton, SettingsCard, SettingsRow, SettingsSection, Switch, TextInput } from "../widgets";

export const EXTENSIONS_FOLDER = "~/.tovu/zad-agent/extensions";
const MARKET_URL = "https://www.npmjs.com/search?q=keywords%3Aomp-extension";

interface Extension {
  name: string;
  version?: string;
  source?: string;
  description?: string;
  path?: string;
  enabled: boolean;
}

function InstallDialog(props: { onClose: () => void; onInstalled: () => void }): JSX.Element {
  const [text, setText] = createSignal("");
  const [busy, setBusy] = createSignal(false);
  const [error, setError] = createSignal("");
  const close = () => {
    if (!busy()) props.onClose();
  };
  const submit = async () => {
    if (busy() || !text().trim()) return;
    const packageName = acceptedExtensionPackage(text());
    if (packageName === null) return setError(translate("settings.extensions.installInvalid"));
    setBusy(true);
    setError("");
    try {
      noteRestart(await agentApi.installExtension!(packageName));
      showToast(translate("settings.extensions.installSuccess"), "success");
      setText("");
      props.onInstalled();
    } catch (failure) {
      setError(errorText(failure));
      showToast(errorText(failure), "error");
    } finally {
      setBusy(false);
    }
  };
  return (
    <ModalDialog label={translate("settings.extensions.installTitle")} onClose={close} widthClass="w-[420px]">
      <form
        class="flex flex-col gap-3 p-5"
        data-install-dialog=""
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <h2 class="text-sm font-semibold text-fg">{translate("settings.extensions.installTitle")}</h2>
        <p class="text-xs text-muted">{translate("settings.extensions.installDesc")}</p>
        <TextInput value={text()} monospace label={translate("settings.extensions.installTitle")} placeholder={translate("settings.extensions.installPlaceholder")} onInput={(value) => (setText(value), setError(""))} />
        <Show when={error()}>
          <p class="text-xs text-danger" role="alert" data-install-error="">
            {error()}
          </p>
        </Show>
        <div class="flex items-center justify-between gap-2">
          <SettingsButton type="button" onClick={() => void openUrlWithFallback(MARKET_URL)}>
            {translate("settings.extensions.browseMarket")}
          </SettingsButton>
          <div class="flex gap-2">
            <SettingsButton type="button" disabled={busy()} onClick={close}>
              {translate("common.cancel")}
            </SettingsButton>
            <SettingsButton type="submit" primary busy={busy()} data-install-submit="">
              {translate("settings.extensions.installSubmit")}
            </SettingsButton>
          </div>
        </div>
      </form>
    </ModalDialog>
  );
}

export function ExtensionsSection(): JSX.Element {
  const list = createEngineList<Extension>(async () => ((await agentApi.listExtensions!()) as { extensions?: Extension[] }).extensions ?? []);
  const toggler = createToggler(list, (name, enabled) => agentApi.setExtensionEnabled!(name, enabled));
  const [installing, setInstalling] = createSignal(false);
  return (
    <SettingsSection
      title={translate("settings.nav.extensions")}
      actions={
        <>
          <FolderButton path={EXTENSIONS_FOLDER} />
          <SettingsButton title={translate("settings.extensions.installOnlineTip")} data-install-open="" onClick={() => setInstalling(true)}>
            {translate("settings.extensions.installOnline")}
          </SettingsButton>
          <RefreshButton onClick={() => void list.reload()} />
        </>
      }
    >
      <SettingsCard>
        <EngineListBody list={list}>
          <Show
            when={list.items().length > 0}
            fallback={
              <div class="px-4 py-3 text-sm text-muted" data-settings-empty="">
                <div>{translate("settings.extensions.empty")}</div>
                <div class="mt-1 text-xs">{translate("settings.extensions.installHint")}</div>
              </div>
            }
          >
            <For each={list.items()}>
              {(item) => (
                <SettingsRow
                  attrs={{ "data-extension": item.name }}
                  label={
                    <span class="flex flex-wrap items-center gap-2">
                      <span class="font-medium">{item.name}</span>
                      <Show when={item.version}>
                        <span class="text-xs text-muted">{item.version}</span>
                      </Show>
                      <Badge tone={item.source === "tovu-builtin" ? "accent" : "muted"}>
                        {translate(item.source === "tovu-builtin" ? "settings.extensions.sourceBuiltin" : "settings.extensions.sourceUser")}
                      </Badge>
                    </span>
                  }
                  tip={
                    <>
                      <Show when={item.description}>
                        <div>{item.description}</div>
                      </Show>
                      <Show when={item.path}>
                        <button type="button" class="truncate font-mono text-[11px] text-muted hover:text-fg hover:underline" onClick={() => void openFolder(item.path!)}>
                          {item.path}
                        </button>
                      </Show>
                    </>
                  }
                >
                  <Switch
                    checked={item.enabled}
                    disabled={toggler.busy() === item.name}
                    title={item.name}
                    onChange={(next) => void toggler.toggle(item.name, next)}
                    attrs={{ "data-extension-switch": item.name }}
                  />
                </SettingsRow>
              )}
            </For>
          </Show>
        </EngineListBody>
      </SettingsCard>
      <p class="mt-2 text-xs text-muted">{translate("settings.extensions.scopeTip")}</p>
      <Show when={installing()}>
        <InstallDialog
          onClose={() => setInstalling(false)}
          onInstalled={() => {
            setInstalling(false);
            void list.reload();
          }}
        />
      </Show>
    </SettingsSection>
  );
}
