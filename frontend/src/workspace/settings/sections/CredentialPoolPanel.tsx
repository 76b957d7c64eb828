// One provider's credential pool inside its expanded row: a summary (how many accounts and keys,
// and which credential serves), the OAuth accounts and API keys tabs, and the rotation history
// with the number of records the user has not looked at. Everything comes from the provider
// account caches, which this panel loads when it opens.
import ChevronDown from "lucide-solid/icons/chevron-down";
import { createEffect, createMemo, createSignal, For, on, onMount, Show, untrack, type JSX } from "solid-js";
import { providerCaches } from "../../../conversation/session";
import { translate } from "../../../foundation/i18n/translate";
import { currentKey, poolTabs, rotationLine, rotationRecordsNewestFirst, servingCredential, type PoolAccount, type PoolTab, type RotationRecord } from "../providers/credentialPool";
import type { Provider } from "../providers/providersModel";
import { ApiKeysPanel } from "./ApiKeysPanel";
import { PoolAccountsTab } from "./PoolAccountsTab";
import { Badge } from "../widgets";

export interface CredentialPoolPanelProps {
  provider: Provider;
  onSignIn: () => void;
  reloadProviders: () => Promise<void>;
}

const TAB_LABELS: Record<PoolTab, string> = { oauth: "settings.providers.poolTabOauth", keys: "settings.providers.poolTabKeys" };

export function CredentialPoolPanel(props: CredentialPoolPanelProps): JSX.Element {
  const caches = providerCaches();
  const id = () => props.provider.id;
  const layout = createMemo(() => poolTabs(props.provider));
  const [tab, setTab] = createSignal<PoolTab>(untrack(() => layout().initial));
  const shownTab = () => (layout().tabs.includes(tab()) ? tab() : layout().initial);
  const [probing, setProbing] = createSignal(false);

  onMount(() => {
    if (layout().tabs.includes("oauth")) {
      setProbing(true);
      void caches.loadAccounts(id()).finally(() => setProbing(false));
    }
    if (layout().tabs.includes("keys")) void caches.loadKeyPool(id());
    void caches.loadRotationHistory(id());
  });

  const keyPool = () => (layout().tabs.includes("keys") ? caches.keyPool(id()) : null);
  const accounts = () => (caches.accounts(id())?.accounts ?? null) as PoolAccount[] | null;
  const serving = () => servingCredential(props.provider, keyPool(), accounts());
  const keyServes = () => currentKey(keyPool()) !== null;

  return (
    <div class="mx-4 mb-3 flex flex-col gap-3 rounded-[var(--ma-radius)] border border-panel-3 bg-panel-2/40 p-3" data-credential-pool={id()}>
      <div class="flex flex-wrap items-center gap-x-3 gap-y-1 text-xs">
        <span class="text-sm font-semibold text-fg">{translate("settings.providers.poolTitle")}</span>
        <Show when={layout().tabs.includes("oauth") && accounts()}>
          {(list) => <span class="text-muted" data-pool-count="oauth">{translate("settings.providers.poolAccountCount", { count: list().length })}</span>}
        </Show>
        <Show when={keyPool()}>
          {(pool) => <span class="text-muted" data-pool-count="keys">{translate("settings.providers.poolKeyCount", { count: pool().keys.length })}</span>}
        </Show>
        <Show when={serving()}>
          {(name) => (
            <span class="text-muted" data-pool-serving="">
              {translate("settings.providers.poolCurrent")}：<span class="font-medium text-fg">{name()}</span>
            </span>
          )}
        </Show>
      </div>
      <Show when={layout().tabs.length > 0}>
        <div class="flex gap-1 border-b border-panel-3" role="tablist">
          <For each={layout().tabs}>
            {(each) => (
              <button
                type="button"
                role="tab"
                aria-selected={shownTab() === each}
                data-pool-tab={each}
                class={`-mb-px border-b-2 px-3 py-1.5 text-xs transition-colors ${shownTab() === each ? "border-accent text-fg" : "border-transparent text-muted hover:text-fg"}`}
                onClick={() => setTab(each)}
              >
                {translate(TAB_LABELS[each])}
              </button>
            )}
          </For>
        </div>
      </Show>
      <Show when={layout().tabs.length > 0}>
        <div role="tabpanel">
          <Show
            when={shownTab() === "oauth"}
            fallback={<ApiKeysPanel providerId={id()} onListChanged={props.reloadProviders} />}
          >
            <PoolAccountsTab providerId={id()} probing={probing()} keyServes={keyServes()} onSignIn={props.onSignIn} reloadProviders={props.reloadProviders} />
          </Show>
        </div>
      </Show>
      <RotationHistory providerId={id()} />
    </div>
  );
}

const TONES = { success: "text-success", warning: "text-warning", danger: "text-danger", muted: "text-muted" } as const;

function RotationHistory(props: { providerId: string }): JSX.Element {
  const caches = providerCaches();
  const [open, setOpen] = createSignal(false);
  // The list object changes only when a load brings new records; marking them seen while open
  // must not wake this memo again (it bumps the caches' version).
  const records = createMemo(() => caches.rotationHistory(props.providerId) as RotationRecord[]);
  const unseen = () => caches.unseenRotations(props.providerId);
  createEffect(on([open, records], ([isOpen]) => isOpen && untrack(() => caches.markRotationHistorySeen(props.providerId))));
  const lines = createMemo(() => rotationRecordsNewestFirst(records()).map(rotationLine));
  return (
    <div class="border-t border-panel-3 pt-2" data-rotation-history={props.providerId}>
      <button type="button" class="flex items-center gap-2 text-xs font-semibold text-fg" aria-expanded={open()} data-rotation-toggle="" onClick={() => setOpen(!open())}>
        <ChevronDown size={12} class={`transition-transform ${open() ? "" : "-rotate-90"}`} aria-hidden="true" />
        {translate("settings.providers.rotationHistory")}
        <Show when={unseen() > 0}>
          <span data-rotation-unseen="">
            <Badge tone="accent">{unseen()}</Badge>
          </span>
        </Show>
      </button>
      <Show when={open()}>
        <Show when={lines().length > 0} fallback={<p class="mt-2 text-xs text-muted">{translate("settings.providers.rotationHistoryEmpty")}</p>}>
          <ul class="mt-2 flex flex-col gap-1 text-xs">
            <For each={lines()}>
              {(line) => (
                <li class="flex gap-3" data-rotation-record={line.tone}>
                  <span class="shrink-0 tabular-nums text-muted">{line.time}</span>
                  <span class={TONES[line.tone]}>{line.text}</span>
                </li>
              )}
            </For>
          </ul>
        </Show>
      </Show>
    </div>
  );
}
