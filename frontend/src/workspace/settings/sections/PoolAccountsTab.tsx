// The OAuth accounts of one provider's credential pool: each account's marks, token expiry, reason
// and usage bars, with "切换" and "登出" on a second click and "启用" for a disabled one. After an
// action (or when another credential superseded the one acted on) the provider's account caches
// and the provider list are refreshed.
import { createSignal, For, Show, type JSX } from "solid-js";
import { providerCaches } from "../../../conversation/session";
import { agentApi } from "../../../foundation/engine";
import { translate } from "../../../foundation/i18n/translate";
import { showToast } from "../../../foundation/ui";
import { errorText } from "../engineList";
import {
  accountCounts,
  accountMark,
  accountName,
  accountsView,
  isAccountActive,
  poolTime,
  twoClick,
  usageBar,
  type PoolAccount,
  type UsageWindow,
} from "../providers/credentialPool";
import { isSuperseded } from "../providers/providerEngine";
import { Badge, SettingsButton, Spinner } from "../widgets";

type AccountAction = "activate" | "disconnect" | "enable";

const ACTION_DONE: Record<AccountAction, string> = {
  activate: "settings.providers.accountSwitched",
  disconnect: "settings.providers.accountDisconnected",
  enable: "settings.providers.accountEnabled",
};

export interface PoolAccountsTabProps {
  providerId: string;
  /** The first probe of the accounts is still running. */
  probing: boolean;
  /** An API key serves the provider now, so every account stands by. */
  keyServes: boolean;
  onSignIn: () => void;
  reloadProviders: () => Promise<void>;
}

export function PoolAccountsTab(props: PoolAccountsTabProps): JSX.Element {
  const caches = providerCaches();
  const entry = () => caches.accounts(props.providerId);
  const accounts = () => (entry()?.accounts ?? []) as PoolAccount[];
  const view = () => accountsView(entry(), caches.accountsFailed(props.providerId), props.probing);
  const counts = () => accountCounts(accounts());
  const [armed, setArmed] = createSignal<string | null>(null);
  const [busy, setBusy] = createSignal<string | null>(null);

  const refreshAfterChange = async () => {
    await caches.refresh(props.providerId).catch(() => undefined);
    await props.reloadProviders().catch(() => undefined);
  };
  const run = async (account: PoolAccount, action: AccountAction) => {
    const call = {
      activate: agentApi.setActiveProviderAccount!,
      disconnect: agentApi.disconnectProviderAccount!,
      enable: agentApi.enableProviderAccount!,
    }[action];
    setBusy(account.id);
    try {
      await call(props.providerId, account.id);
      showToast(translate(ACTION_DONE[action]), "success");
      await refreshAfterChange();
    } catch (failure) {
      if (isSuperseded(failure)) await refreshAfterChange();
      showToast(errorText(failure), "error");
    } finally {
      setBusy(null);
    }
  };
  const click = (account: PoolAccount, action: "activate" | "disconnect") => {
    const step = twoClick(armed(), `${action}:${account.id}`);
    setArmed(step.armed);
    if (step.fire) void run(account, action);
  };

  return (
    <div class="flex flex-col gap-2" data-pool-accounts={props.providerId}>
      <div class="flex items-center gap-2 text-xs text-muted">
        <Show when={view() === "list"}>
          <span data-accounts-counts="">{translate("settings.providers.accountsCounts", counts())}</span>
        </Show>
        <span class="flex-1" />
        <SettingsButton data-oauth-add={props.providerId} onClick={() => props.onSignIn()}>
          {translate("settings.providers.accountAdd")}
        </SettingsButton>
      </div>
      <Show when={props.keyServes}>
        <p class="text-xs text-muted" data-key-serving-note="">
          {translate("settings.providers.keyServingNote")}
        </p>
      </Show>
      <Show when={view() === "probing" || (view() === "list" && props.probing && !entry()?.probed)}>
        <p class="flex items-center gap-2 text-xs text-muted" data-accounts-probing="">
          <Spinner size={12} />
          {translate("settings.providers.accountsProbing")}
        </p>
      </Show>
      <Show when={view() === "failed"}>
        <p class="text-xs text-danger">{translate("settings.providers.accountsLoadFailed")}</p>
      </Show>
      <Show when={view() === "empty"}>
        <p class="text-xs text-muted">{translate("settings.providers.accountsEmpty")}</p>
      </Show>
      <Show when={view() === "list"}>
        <For each={accounts()}>
          {(account) => (
            <AccountRow
              account={account}
              armed={armed()}
              busy={busy() === account.id}
              onClick={(action) => click(account, action)}
              onEnable={() => void run(account, "enable")}
              onDisarm={() => setArmed(null)}
            />
          )}
        </For>
      </Show>
    </div>
  );
}

function AccountRow(props: {
  account: PoolAccount;
  armed: string | null;
  busy: boolean;
  onClick: (action: "activate" | "disconnect") => void;
  onEnable: () => void;
  onDisarm: () => void;
}): JSX.Element {
  const mark = () => accountMark(props.account);
  const armedFor = (action: string) => props.armed === `${action}:${props.account.id}`;
  const expires = () => poolTime(props.account.expiresAt);
  return (
    <div class="flex flex-col gap-1 rounded-md border border-panel-3 px-3 py-2 text-sm" data-pool-account={props.account.id}>
      <div class="flex flex-wrap items-center gap-2">
        <span class="font-medium">{accountName(props.account)}</span>
        <Show when={mark()}>
          {(kind) => (
            <Badge tone={kind() === "current" ? "live" : "muted"}>
              {translate(kind() === "current" ? "settings.providers.accountCurrent" : "settings.providers.accountStandby")}
            </Badge>
          )}
        </Show>
        <Show when={expires()}>
          <span class="text-xs text-muted" data-account-expires="">
            {translate("settings.providers.accountExpires")} {expires()}
          </span>
        </Show>
        <span class="flex-1" />
        <Show
          when={isAccountActive(props.account)}
          fallback={
            <SettingsButton busy={props.busy} data-account-enable="" onClick={() => props.onEnable()}>
              {translate("settings.providers.accountEnable")}
            </SettingsButton>
          }
        >
          <Show when={!props.account.isCurrent}>
            <SettingsButton
              primary={armedFor("activate")}
              disabled={props.busy}
              data-account-switch=""
              onClick={() => props.onClick("activate")}
              onBlur={() => armedFor("activate") && props.onDisarm()}
            >
              {translate(armedFor("activate") ? "settings.providers.accountConfirmSwitch" : "settings.providers.accountSwitch")}
            </SettingsButton>
          </Show>
        </Show>
        <SettingsButton
          danger={armedFor("disconnect")}
          disabled={props.busy}
          data-account-signout=""
          onClick={() => props.onClick("disconnect")}
          onBlur={() => armedFor("disconnect") && props.onDisarm()}
        >
          {translate(armedFor("disconnect") ? "settings.providers.accountConfirmSignOut" : "settings.providers.accountSignOut")}
        </SettingsButton>
      </div>
      <Show when={props.account.reason}>
        <p class="text-xs text-warning" data-account-reason="">
          {props.account.reason}
        </p>
      </Show>
      <For each={props.account.usage ?? []}>{(window) => <UsageRow window={window} />}</For>
    </div>
  );
}

const BAR_TONES = { danger: "bg-danger", warning: "bg-warning", success: "bg-success" } as const;

function UsageRow(props: { window: UsageWindow }): JSX.Element {
  const bar = () => usageBar(props.window);
  const reset = () => poolTime(props.window.resetAt);
  return (
    <div class="flex items-center gap-2 text-xs text-muted" data-usage-window={props.window.label ?? ""} data-usage-tone={bar().tone}>
      <span class="w-20 shrink-0 truncate" title={props.window.label}>
        {props.window.label}
      </span>
      <span class="w-24 shrink-0 tabular-nums" data-usage-amount="">
        {bar().used} / {bar().limit}
      </span>
      <div
        class="h-1.5 min-w-16 flex-1 overflow-hidden rounded-full bg-panel-3"
        role="progressbar"
        aria-label={props.window.label}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={bar().fraction === null ? undefined : Math.round(bar().fraction! * 100)}
      >
        <div class={`h-full rounded-full ${BAR_TONES[bar().tone]}`} style={{ width: `${Math.round((bar().fraction ?? 0) * 100)}%` }} data-usage-bar="" />
      </div>
      <Show when={reset()}>
        <span class="shrink-0" data-usage-reset="">
          {translate("settings.providers.accountReset")} {reset()}
        </span>
      </Show>
    </div>
  );
}
