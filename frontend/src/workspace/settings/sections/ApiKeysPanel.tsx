// The API keys tab of one provider's credential pool: the keys (rename, set current, delete with a
// second click) and the add form, which refuses a key that looks like a variable or a command
// before anything is sent. The pool itself lives in the provider account caches, which the
// credential pool panel loads when it opens.
import { createSignal, For, Show, type JSX } from "solid-js";
import { providerCaches } from "../../../conversation/session";
import { agentApi } from "../../../foundation/engine";
import { translate } from "../../../foundation/i18n/translate";
import { showToast } from "../../../foundation/ui";
import { errorText } from "../engineList";
import type { PoolKey } from "../providers/credentialPool";
import { acceptableApiKey, apiKeyRequest } from "../providers/providersModel";
import { Badge, SettingsButton, Spinner, TextInput } from "../widgets";

const monthDay = (ms: number | undefined): string => {
  if (typeof ms !== "number" || !Number.isFinite(ms)) return "";
  const date = new Date(ms);
  return `${String(date.getMonth() + 1).padStart(2, "0")}-${String(date.getDate()).padStart(2, "0")}`;
};

export function ApiKeysPanel(props: { providerId: string; onListChanged: () => Promise<void> }): JSX.Element {
  const caches = providerCaches();
  const pool = () => caches.keyPool(props.providerId);
  const keys = () => (pool()?.keys ?? []) as PoolKey[];

  const act = async (work: () => Promise<unknown>, done: string, reloadList: boolean) => {
    try {
      await work();
      showToast(translate(done), "success");
    } catch (failure) {
      showToast(errorText(failure), "error");
    }
    await caches.loadKeyPool(props.providerId);
    if (reloadList) await props.onListChanged().catch(() => undefined);
  };

  return (
    <div class="flex flex-col gap-2" data-api-keys={props.providerId}>
      <Show when={!caches.keyPoolFailed(props.providerId)} fallback={<p class="text-xs text-danger">{translate("settings.providers.keyLoadFailed")}</p>}>
        <Show when={pool() && keys().length === 0}>
          <p class="text-xs text-muted">{translate("settings.providers.keyEmpty")}</p>
        </Show>
        <Show when={pool() === null}>
          <Spinner size={12} />
        </Show>
        <Show when={keys().length > 0}>
          <For each={keys()}>
            {(key) => (
              <KeyRow
                key={key}
                onRename={(label) => act(() => agentApi.renameApiKey!(props.providerId, key.id, label), "settings.providers.keyRenamed", false)}
                onActivate={() => act(() => agentApi.activateApiKey!(props.providerId, key.id), "settings.providers.keyActivated", true)}
                onRemove={() => act(() => agentApi.removeApiKey!(props.providerId, key.id), "settings.providers.keyRemoved", key.isCurrent === true)}
              />
            )}
          </For>
        </Show>
      </Show>
      <AddKeyForm providerId={props.providerId} wasEmpty={() => keys().length === 0} onListChanged={props.onListChanged} />
    </div>
  );
}

function KeyRow(props: { key: PoolKey; onRename: (label: string) => Promise<void>; onActivate: () => Promise<void>; onRemove: () => Promise<void> }): JSX.Element {
  const [editing, setEditing] = createSignal(false);
  const [confirming, setConfirming] = createSignal(false);
  const [busy, setBusy] = createSignal(false);
  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } finally {
      setBusy(false);
    }
  };
  const finishRename = (input: HTMLInputElement, save: boolean) => {
    setEditing(false);
    const label = input.value.trim();
    if (save && label !== (props.key.label ?? "")) void run(() => props.onRename(label));
  };
  return (
    <div class="flex items-center gap-2 text-sm" data-api-key={props.key.id}>
      <Show
        when={editing()}
        fallback={
          <button type="button" class="font-medium" title={translate("settings.providers.keyRename")} data-key-rename="" onClick={() => setEditing(true)}>
            {props.key.label || translate("settings.providers.keyUnnamed")}
          </button>
        }
      >
        <input
          class="h-7 rounded-md border border-panel-3 bg-panel-2 px-2 text-sm"
          value={props.key.label ?? ""}
          aria-label={translate("settings.providers.keyRename")}
          data-key-rename-input=""
          ref={(input) => queueMicrotask(() => input.focus())}
          onKeyDown={(event) => {
            if (event.key === "Enter") finishRename(event.currentTarget, true);
            if (event.key === "Escape") {
              event.stopPropagation();
              finishRename(event.currentTarget, false);
            }
          }}
        />
      </Show>
      <span class="font-mono text-xs text-muted">{props.key.preview}</span>
      <Show when={props.key.isCurrent}>
        <Badge tone="live">{translate("settings.providers.keyCurrent")}</Badge>
      </Show>
      <span class="text-xs text-muted">
        {translate("settings.providers.keyAddedAt")} {monthDay(props.key.addedAt)}
      </span>
      <span class="flex-1" />
      <Show when={!props.key.isCurrent}>
        <SettingsButton busy={busy()} data-key-activate="" onClick={() => void run(props.onActivate)}>
          {translate("settings.providers.keySetCurrent")}
        </SettingsButton>
      </Show>
      <SettingsButton
        danger={confirming()}
        disabled={busy()}
        data-key-delete=""
        onClick={() => {
          if (!confirming()) return setConfirming(true);
          setConfirming(false);
          void run(props.onRemove);
        }}
        onBlur={() => setConfirming(false)}
      >
        {translate(confirming() ? "settings.providers.keyConfirmDelete" : "common.delete")}
      </SettingsButton>
    </div>
  );
}

function AddKeyForm(props: { providerId: string; wasEmpty: () => boolean; onListChanged: () => Promise<void> }): JSX.Element {
  const [label, setLabel] = createSignal("");
  const [key, setKey] = createSignal("");
  const [error, setError] = createSignal<string | null>(null);
  const [saving, setSaving] = createSignal(false);
  const save = async () => {
    const accepted = acceptableApiKey(key());
    if (!accepted) return setError(translate("settings.providers.apiKeyInvalid"));
    const first = props.wasEmpty();
    setSaving(true);
    try {
      await agentApi.addApiKey!(props.providerId, apiKeyRequest(label(), accepted));
      setLabel("");
      setKey("");
      setError(null);
      showToast(translate("settings.providers.apiKeySaved"), "success");
      await providerCaches().refresh(props.providerId).catch(() => undefined);
      if (first) await props.onListChanged().catch(() => undefined);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setSaving(false);
    }
  };
  return (
    <div class="flex flex-col gap-2 border-t border-border/50 pt-2" data-key-add="">
      <span class="text-xs font-semibold">{translate("settings.providers.keyAddTitle")}</span>
      <div class="flex gap-2">
        <TextInput class="w-40" value={label()} placeholder={translate("settings.providers.keyLabel")} label={translate("settings.providers.keyLabel")} onInput={setLabel} />
        <TextInput class="flex-1" type="password" monospace value={key()} placeholder={translate("settings.providers.apiKeyPlaceholder")} label={translate("settings.providers.apiKeyPlaceholder")} onInput={(value) => {
          setKey(value);
          setError(null);
        }} />
        <SettingsButton primary busy={saving()} data-key-save="" onClick={() => void save()}>
          {translate("common.save")}
        </SettingsButton>
      </div>
      <Show when={error()}>
        <p class="text-xs text-danger" data-key-error="">
          {error()}
        </p>
      </Show>
    </div>
  );
}
