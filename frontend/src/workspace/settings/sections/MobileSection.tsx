// The mobile section: a card with the phone sign-in code (or the app's download code), then how
// the phone can reach this computer directly.
import Check from "lucide-solid/icons/check";
import { createSignal, Match, onCleanup, onMount, Show, Switch as Choose, type JSX } from "solid-js";
import { openUrlWithFallback } from "../../../foundation/bridge";
import { translate } from "../../../foundation/i18n/translate";
import { SettingsButton, SettingsCard, SettingsSection, Spinner } from "../widgets";
import { DirectConnectBlock } from "../mobile/DirectConnectBlock";
import { installPageUrl } from "../mobile/directConnect";
import { QrCanvas, QrImage } from "../mobile/QrCanvas";
import { createQrLogin } from "../mobile/qrLogin";

export const LOGIN_QR_LOOK = { size: 200, margin: 1 };
export const DOWNLOAD_QR_LOOK = { size: 176, margin: 1, dark: "#111827", light: "#FFFFFF" };

function SignInView(props: { onDownload: () => void }): JSX.Element {
  const login = createQrLogin();
  const [drawFailed, setDrawFailed] = createSignal(false);
  onMount(() => void login.create());
  onCleanup(() => login.dispose());

  const caption = (): JSX.Element => (
    <Choose>
      <Match when={login.status() === "loading"}>{translate("home.loading")}</Match>
      <Match when={login.status() === "new"}>{translate("panel.qrLogin.scan")}</Match>
      <Match when={login.status() === "scanned"}>
        {translate("panel.qrLogin.scanned")}
        <Show when={login.deviceName()}>{` ${translate("panel.qrLogin.scannedDevice", { name: login.deviceName() })}`}</Show>
      </Match>
      <Match when={login.status() === "done"}>
        <span class="text-success">{translate("panel.qrLogin.done")}</span>
      </Match>
      <Match when={login.status() === "expired"}>
        <span class="text-danger">{translate("panel.qrLogin.expired")}</span>
      </Match>
      <Match when={login.status() === "error"}>
        <span class="text-danger">{login.error() || translate("panel.qrLogin.createFailed")}</span>
      </Match>
    </Choose>
  );

  return (
    <div class="flex flex-col items-center gap-3 px-4 py-5 text-center" data-mobile-view="login">
      <div class="text-sm font-medium text-fg">{translate("panel.qrLogin.title")}</div>
      <Show
        when={login.status() !== "unauth"}
        fallback={
          <div class="py-6" data-qr-login-state="unauth">
            <div class="text-sm text-fg">{translate("settings.mobile.loginUnauth")}</div>
            <div class="mt-1 text-xs text-muted">{translate("settings.mobile.loginUnauthTip")}</div>
          </div>
        }
      >
        <div class="relative flex h-[210px] w-[210px] items-center justify-center rounded-lg bg-white" data-qr-login-state={login.status()}>
          <Show when={login.payload()} fallback={<Spinner size={20} />}>
            <QrCanvas text={login.payload()!} look={LOGIN_QR_LOOK} onFailure={setDrawFailed} attrs={{ "data-qr-login-code": "" }} />
          </Show>
          <Show when={login.status() === "done" || login.status() === "expired"}>
            <div class="absolute inset-0 flex items-center justify-center rounded-lg bg-white/85">
              <Show when={login.status() === "done"}>
                <Check size={56} class="text-success" aria-hidden="true" />
              </Show>
            </div>
          </Show>
        </div>
        <Show when={drawFailed()}>
          <div class="text-xs text-danger">{translate("panel.qrLogin.qrFailed")}</div>
        </Show>
        <div class="text-sm text-muted" data-qr-login-caption="">
          {caption()}
        </div>
        <Show when={login.status() === "expired" || login.status() === "error"}>
          <SettingsButton primary onClick={() => void login.create()} data-qr-login-regenerate="">
            {translate("panel.qrLogin.regenerate")}
          </SettingsButton>
        </Show>
      </Show>
      <SettingsButton onClick={() => props.onDownload()} data-mobile-to-download="">
        {translate("settings.mobile.toDownload")}
      </SettingsButton>
    </div>
  );
}

function DownloadView(props: { onLogin: () => void }): JSX.Element {
  const address = installPageUrl();
  return (
    <div class="flex flex-col items-center gap-3 px-4 py-5 text-center" data-mobile-view="download">
      <div class="text-sm font-medium text-fg">{translate("settings.mobile.downloadHeading")}</div>
      <div class="text-xs text-muted">{translate("settings.mobile.downloadTip")}</div>
      <QrImage text={address} look={DOWNLOAD_QR_LOOK} alt={translate("settings.mobile.downloadQrAlt")} attrs={{ "data-mobile-download-code": address }} />
      <div class="flex flex-wrap justify-center gap-2">
        <SettingsButton primary onClick={() => void openUrlWithFallback(address)} data-mobile-download-open="">
          {translate("settings.mobile.downloadOpen")}
        </SettingsButton>
        <SettingsButton onClick={() => props.onLogin()}>{translate("settings.mobile.toLogin")}</SettingsButton>
      </div>
    </div>
  );
}

export function MobileSection(): JSX.Element {
  const [view, setView] = createSignal<"login" | "download">("login");
  return (
    <>
      <SettingsSection title={translate("settings.nav.mobile")} testId="mobile">
        <SettingsCard>
          <Show when={view() === "login"} fallback={<DownloadView onLogin={() => setView("login")} />}>
            <SignInView onDownload={() => setView("download")} />
          </Show>
        </SettingsCard>
      </SettingsSection>
      <DirectConnectBlock />
    </>
  );
}
