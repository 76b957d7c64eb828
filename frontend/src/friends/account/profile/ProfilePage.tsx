// The profile page: the account (avatar, nickname, handle, region, counts), the cloud AI account,
// the point balance, login devices and logout; "/profile/recharge" shows the recharge view.
import { useNavigate } from "@solidjs/router";
import { ArrowLeft, Check, Copy, Pencil } from "lucide-solid";
import { createSignal, For, onCleanup, onMount, Show, type JSX } from "solid-js";
import { authClient } from "../../../foundation/auth/authClient";
import { copyText, recordDiagnosticEvent } from "../../../foundation/bridge";
import { bumpAvatarVersion } from "../../../foundation/cloud/avatar";
import { agentApi } from "../../../foundation/engine/agentApi";
import { subscribeAgentEvents } from "../../../foundation/engine/eventHub";
import { translate } from "../../../foundation/i18n";
import { getSetting } from "../../../foundation/settings/store";
import { Button } from "../../../foundation/ui/Button";
import { showToast } from "../../../foundation/ui/toast";
import { PROFILE_DISPLAY_EVENT } from "../AccountRow";
import { PeerAvatar } from "../PeerAvatar";
import { prepareAvatarFile } from "../prepareAvatar";
import { RechargeView, type QrCodeView } from "./RechargeView";

interface Profile {
  nickname?: string;
  zuvi_id?: string;
  avatar?: string;
  ip_country?: string;
  ip_province?: string;
  following_count?: number;
  follower_count?: number;
  friends_count?: number;
}
interface LoginDevice {
  device_name?: string;
  device_id?: string;
  platform?: string;
  last_login_at?: string;
}
interface Provider {
  kind?: string;
  connected?: boolean;
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));
const devicesOf = (answer: unknown): LoginDevice[] => {
  const list = Array.isArray(answer) ? answer : ((answer as { items?: unknown; sessions?: unknown } | null)?.items ?? (answer as { sessions?: unknown } | null)?.sessions);
  return Array.isArray(list) ? list : [];
};

export function ProfilePage(props: { path: string; QrCode: QrCodeView }): JSX.Element {
  const navigate = useNavigate();
  const recharge = () => props.path.split("?")[0]!.replace(/\/+$/, "").endsWith("/profile/recharge");
  const [balance, setBalance] = createSignal<number | null>(null);
  const reloadBalance = () =>
    authClient.getPointBalance().then(
      (answer) => setBalance(Number((answer as { balance?: unknown }).balance) || 0),
      (error) => recordDiagnosticEvent(`余额拉取失败：${messageOf(error)}`),
    );
  onMount(() => void reloadBalance());

  return (
    <div class="flex h-full min-h-0 flex-1 flex-col overflow-y-auto" data-workspace-page="ProfilePage">
      <div class="mx-auto flex w-full max-w-[720px] flex-col gap-4 p-6">
        <Show
          when={recharge()}
          fallback={<Overview balance={balance()} reloadBalance={reloadBalance} openRecharge={() => navigate("/profile/recharge")} />}
        >
          <button type="button" class="inline-flex w-fit items-center gap-1 text-xs text-muted hover:text-fg" onClick={() => navigate("/profile")}>
            <ArrowLeft size={14} aria-hidden="true" />
            {translate("common.back")}
          </button>
          <RechargeView
            QrCode={props.QrCode}
            onCredited={() => {
              authClient.invalidatePointBalanceCache();
              void reloadBalance();
            }}
          />
        </Show>
      </div>
    </div>
  );
}

function Section(props: { title: string; children: JSX.Element; testid?: string }): JSX.Element {
  return (
    <section class="flex flex-col gap-3 rounded-xl border border-panel-3 p-4" data-profile-section={props.testid}>
      <h2 class="text-xs font-medium text-muted">{props.title}</h2>
      {props.children}
    </section>
  );
}

function Overview(props: { balance: number | null; reloadBalance(): void; openRecharge(): void }): JSX.Element {
  const [profile, setProfile] = createSignal<Profile | null>(null);
  const [devices, setDevices] = createSignal<LoginDevice[]>([]);
  const [thisDevice, setThisDevice] = createSignal<string | null>(null);
  const [providers, setProviders] = createSignal<Provider[]>([]);
  const [uploading, setUploading] = createSignal(false);
  const [editing, setEditing] = createSignal(false);
  const [copied, setCopied] = createSignal(false);
  let fileInput: HTMLInputElement | undefined;

  const loadProfile = () =>
    authClient.getProfile().then(
      (answer) => setProfile(answer as Profile),
      (error) => recordDiagnosticEvent(`资料卡拉取失败：${messageOf(error)}`),
    );
  const loadProviders = () =>
    Promise.resolve(agentApi.listProviders!()).then(
      (answer) => setProviders(((answer as { providers?: Provider[] } | null)?.providers ?? []) as Provider[]),
      () => undefined,
    );
  onMount(() => {
    void loadProfile();
    void loadProviders();
    Promise.all([authClient.getDeviceSessions(), authClient.getUserInfo()]).then(
      ([sessions, user]) => {
        setDevices(devicesOf(sessions));
        setThisDevice(((user as { device_id?: string } | null)?.device_id as string) ?? null);
      },
      (error) => recordDiagnosticEvent(`登录设备拉取失败：${messageOf(error)}`),
    );
    const stop = subscribeAgentEvents((event) => {
      if (event.type === "config.updated") void loadProviders();
    });
    onCleanup(stop);
  });

  const announce = (detail: { nickname?: string; avatar?: string }) => window.dispatchEvent(new CustomEvent(PROFILE_DISPLAY_EVENT, { detail }));
  const chooseAvatar = async (file: File | undefined) => {
    if (!file) return;
    setUploading(true);
    try {
      const answer = (await authClient.uploadAvatar(await prepareAvatarFile(file))) as { avatar?: string };
      bumpAvatarVersion();
      announce({ avatar: answer?.avatar ?? profile()?.avatar });
      await loadProfile();
      showToast(translate("panel.profile.avatarUpdated"), "success");
    } catch (error) {
      showToast(messageOf(error) || translate("panel.profile.avatarFailed"), "error");
    } finally {
      setUploading(false);
    }
  };
  const saveNickname = async (text: string) => {
    const nickname = text.trim();
    setEditing(false);
    if (!nickname || nickname === profile()?.nickname) return;
    try {
      await authClient.updateNickname(nickname);
      announce({ nickname });
      await loadProfile();
      showToast(translate("panel.profile.nicknameUpdated"), "success");
    } catch {
      showToast(translate("panel.profile.nicknameFailed"), "error");
    }
  };
  const copyHandle = async (handle: string) => {
    await copyText(handle);
    setCopied(true);
    setTimeout(() => setCopied(false), 1200);
  };
  const cloudConnected = () => providers().some((p) => p.kind === "vuzadi" && p.connected);
  const cloudUser = () => getSetting<{ avatar?: string; email?: string }>("vuzadi.user");
  const connectCloud = async () => {
    try {
      await agentApi.connectVuzadi!();
      showToast(translate("session.error.reloginStarted"), "info");
      await loadProviders();
    } catch (error) {
      showToast(messageOf(error), "error");
    }
  };
  const logout = () => authClient.logout().then(() => window.location.reload(), (error) => showToast(messageOf(error), "error"));
  const name = () => profile()?.nickname || profile()?.zuvi_id || translate("nav.profile");

  return (
    <>
      <Section title={translate("panel.profile.account")} testid="account">
        <div class="flex items-center gap-4">
          <button type="button" class="relative rounded-full" aria-label={translate("panel.profile.avatarTip")} title={translate("panel.profile.avatarTip")} disabled={uploading()} onClick={() => fileInput?.click()}>
            <PeerAvatar avatar={profile()?.avatar} name={name()} size={64} />
            <Show when={uploading()}>
              <span class="absolute inset-0 grid place-items-center rounded-full bg-black/40">
                <span class="h-5 w-5 animate-spin rounded-full border-2 border-white border-t-transparent" />
              </span>
            </Show>
          </button>
          <input ref={fileInput} type="file" accept="image/*" class="hidden" onChange={(event) => void chooseAvatar(event.currentTarget.files?.[0]).finally(() => (event.currentTarget.value = ""))} />
          <div class="min-w-0 flex-1">
            <Show
              when={editing()}
              fallback={
                <p class="flex items-center gap-1 text-base font-medium" data-profile-nickname="">
                  <span class="truncate">{name()}</span>
                  <button type="button" class="grid h-6 w-6 place-items-center rounded text-muted hover:bg-panel" title={translate("panel.profile.nicknameTip")} aria-label={translate("panel.profile.nicknameTip")} onClick={() => setEditing(true)}>
                    <Pencil size={13} aria-hidden="true" />
                  </button>
                </p>
              }
            >
              <input
                class="tovu-input w-full rounded border border-panel-3 bg-transparent px-2 py-1 text-sm"
                value={profile()?.nickname ?? ""}
                ref={(input) => queueMicrotask(() => input.focus())}
                onKeyDown={(event) => {
                  if (event.key === "Enter") void saveNickname(event.currentTarget.value);
                  else if (event.key === "Escape") setEditing(false);
                }}
                onBlur={() => setEditing(false)}
              />
            </Show>
            <Show when={profile()?.zuvi_id}>
              {(handle) => (
                <p class="flex items-center gap-1 text-xs text-muted">
                  Zuvi ID: {handle()}
                  <button type="button" class="grid h-5 w-5 place-items-center rounded hover:bg-panel" aria-label={translate("common.copy")} onClick={() => void copyHandle(handle())}>
                    <Show when={copied()} fallback={<Copy size={12} aria-hidden="true" />}>
                      <Check size={12} class="text-success" aria-hidden="true" />
                    </Show>
                  </button>
                </p>
              )}
            </Show>
            <Show when={profile()?.ip_country || profile()?.ip_province}>
              <p class="text-xs text-muted">
                {translate("panel.profile.ipRegion")}: {[profile()?.ip_country, profile()?.ip_province].filter(Boolean).join(" · ")}
              </p>
            </Show>
          </div>
        </div>
        <div class="flex gap-6 text-xs">
          <span><b>{profile()?.following_count ?? 0}</b> <span class="text-muted">{translate("panel.profile.following")}</span></span>
          <span><b>{profile()?.follower_count ?? 0}</b> <span class="text-muted">{translate("panel.profile.followers")}</span></span>
          <span><b>{profile()?.friends_count ?? 0}</b> <span class="text-muted">{translate("panel.profile.mutual")}</span></span>
        </div>
      </Section>
      <Section title={translate("panel.profile.vuzadiAccount")} testid="cloud">
        <Show
          when={cloudConnected()}
          fallback={
            <div class="flex items-center gap-2 text-xs">
              <span class="flex-1 text-muted">{translate("panel.profile.notConnected")}</span>
              <Button variant="primary" onClick={() => void connectCloud()}>{translate("common.connect")}</Button>
            </div>
          }
        >
          <div class="flex items-center gap-2 text-xs">
            <PeerAvatar avatar={cloudUser()?.avatar} name={cloudUser()?.email ?? "Z"} size={28} />
            <span class="truncate">{cloudUser()?.email ?? ""}</span>
          </div>
        </Show>
      </Section>
      <Section title={translate("panel.profile.balance")} testid="balance">
        <div class="flex items-center gap-2">
          <span class="text-2xl font-semibold" data-profile-balance="">{props.balance ?? "—"}</span>
          <span class="flex-1 text-xs text-muted">{translate("panel.profile.balanceUnit")}</span>
          <Button variant="primary" data-open-recharge="" onClick={() => props.openRecharge()}>{translate("panel.profile.recharge")}</Button>
        </div>
      </Section>
      <button
        type="button"
        class="w-fit text-xs text-accent hover:underline"
        title={translate("panel.profile.settingsTip")}
        onClick={() => window.dispatchEvent(new CustomEvent("zuvi:open-settings", { detail: {} }))}
      >
        {translate("panel.profile.settings")}
      </button>
      <Section title={translate("panel.profile.devices")} testid="devices">
        <For each={devices()}>
          {(device) => (
            <div class="flex items-center gap-2 text-xs">
              <span class="truncate font-medium">{device.device_name || device.device_id}</span>
              <Show when={device.device_id && device.device_id === thisDevice()}>
                <span class="rounded bg-accent/15 px-1.5 text-[10px] text-accent">{translate("panel.profile.currentDevice")}</span>
              </Show>
              <span class="text-muted">{device.platform}</span>
              <span class="ml-auto text-muted">{translate("panel.profile.lastLogin", { time: device.last_login_at ?? "" })}</span>
            </div>
          )}
        </For>
      </Section>
      <Button variant="danger" class="w-fit" onClick={() => void logout()}>
        {translate("panel.profile.logout")}
      </Button>
    </>
  );
}
