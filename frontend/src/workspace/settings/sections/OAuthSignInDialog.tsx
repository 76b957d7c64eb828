// The OAuth sign-in dialog of one provider, drawn over the OAuthSignIn state machine. The
// verification address comes from the engine: only an http(s) address is a link that may go to the
// system opener; anything else is shown as text and never opened.
import { createSignal, Match, onCleanup, onMount, Show, Switch, type JSX } from "solid-js";
import { providerCaches } from "../../../conversation/session";
import { copyText, openUrlWithFallback } from "../../../foundation/bridge";
import { translate } from "../../../foundation/i18n/translate";
import { ModalDialog, showToast } from "../../../foundation/ui";
import { errorText } from "../engineList";
import { OAuthSignIn, type OAuthView } from "../providers/oauthSignIn";
import { oauthPorts } from "../providers/providerEngine";
import { SettingsButton, Spinner, TextInput } from "../widgets";

export interface OAuthSignInDialogProps {
  providerId: string;
  providerName: string;
  onClose: () => void;
  /** Switches the settings page to the dependencies section. */
  onOpenDependencies: () => void;
  /** Runs after the sign-in completed (the provider list reloads). */
  onCompleted: () => void;
}

type WaitingView = Extract<OAuthView, { phase: "waiting" }>;

export function OAuthSignInDialog(props: OAuthSignInDialogProps): JSX.Element {
  const [view, setView] = createSignal<OAuthView>({ phase: "starting" });
  const providerId = props.providerId;
  const signIn = new OAuthSignIn(
    providerId,
    oauthPorts(),
    (next) => {
      setView(next);
      if (next.phase === "closed") props.onClose();
    },
    () => {
      showToast(translate("settings.providers.oauthCompleted"), "success");
      // The new account belongs in the provider's credential pool as well. The dialog has closed
      // by now, so its props can no longer be read.
      void providerCaches().refresh(providerId).catch(() => undefined);
      props.onCompleted();
    },
  );
  onMount(() => void signIn.start());
  // Leaving the page (or the section) with the dialog open stops polling as well.
  onCleanup(() => {
    if (signIn.current().phase !== "closed") signIn.close();
  });

  const retry = () => void signIn.start();
  const phase = () => view().phase;
  const waiting = () => (phase() === "waiting" ? (view() as WaitingView) : null);

  return (
    <ModalDialog label={`${props.providerName} · ${translate("settings.providers.oauthTitle")}`} widthClass="w-[440px]" onClose={() => signIn.close()}>
      <div class="flex flex-col gap-3 text-sm" data-oauth-dialog={props.providerId} data-oauth-phase={phase()}>
        <h2 class="text-base font-semibold">
          {props.providerName} · {translate("settings.providers.oauthTitle")}
        </h2>
        <Switch>
          <Match when={phase() === "starting"}>
            <div class="flex items-center gap-2 text-muted">
              <Spinner size={14} />
              {translate("settings.providers.oauthStarting")}
            </div>
          </Match>
          <Match when={view().phase === "depWaiting" && (view() as { percent: number | null })}>
            {(dep) => <DependencyWait percent={dep().percent} onRetry={retry} />}
          </Match>
          <Match when={phase() === "depFailed"}>
            <p class="text-danger" data-oauth-message="">
              {translate("settings.providers.oauthDepFailed")}
            </p>
            <div class="flex gap-2">
              <SettingsButton data-oauth-go-deps="" onClick={() => {
                signIn.close();
                props.onOpenDependencies();
              }}>
                {translate("settings.providers.oauthGoDeps")}
              </SettingsButton>
              <SettingsButton data-oauth-retry="" onClick={retry}>
                {translate("common.retry")}
              </SettingsButton>
            </div>
          </Match>
          <Match when={view().phase === "error" || view().phase === "failed" ? (view() as { phase: string; message: string }) : null}>
            {(failure) => (
              <>
                <p class="break-words text-danger" data-oauth-message="">
                  {failure().phase === "failed" ? `${translate("settings.providers.oauthFailed")}：${failure().message}` : failure().message}
                </p>
                <div class="flex gap-2">
                  <SettingsButton primary data-oauth-retry="" onClick={retry}>
                    {translate("common.retry")}
                  </SettingsButton>
                  <SettingsButton onClick={() => signIn.close()}>{translate("common.close")}</SettingsButton>
                </div>
              </>
            )}
          </Match>
          <Match when={waiting()}>{(w) => <WaitingPanel view={w()} signIn={signIn} />}</Match>
        </Switch>
      </div>
    </ModalDialog>
  );
}

function DependencyWait(props: { percent: number | null; onRetry: () => void }): JSX.Element {
  return (
    <>
      <p class="text-muted" data-oauth-message="">
        {props.percent === null
          ? translate("settings.providers.oauthDepWaitingNoPercent")
          : translate("settings.providers.oauthDepWaiting", { percent: Math.round(props.percent) })}
      </p>
      <div class="h-1.5 overflow-hidden rounded-full bg-panel-3" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={props.percent ?? undefined}>
        <div
          class={`h-full rounded-full bg-accent ${props.percent === null ? "w-1/3 animate-pulse" : ""}`}
          style={props.percent === null ? undefined : { width: `${props.percent}%` }}
          data-oauth-progress=""
        />
      </div>
      <div>
        <SettingsButton data-oauth-retry="" onClick={props.onRetry}>
          {translate("common.retry")}
        </SettingsButton>
      </div>
    </>
  );
}

function WaitingPanel(props: { view: WaitingView; signIn: OAuthSignIn }): JSX.Element {
  const [code, setCode] = createSignal("");
  const [submitting, setSubmitting] = createSignal(false);
  const copy = async (text: string) => {
    await copyText(text);
    showToast(translate("settings.providers.oauthCopied"), "success");
  };
  const open = (url: string) => void openUrlWithFallback(url, { kind: "link" });
  const submit = async () => {
    if (!code().trim()) return;
    setSubmitting(true);
    try {
      await props.signIn.submitCode(code());
      setCode("");
    } catch (failure) {
      showToast(errorText(failure), "error");
    } finally {
      setSubmitting(false);
    }
  };
  return (
    <>
      <p class="flex items-center gap-2 text-muted" data-oauth-message="">
        <Spinner size={14} />
        {translate(props.view.manual ? "settings.providers.oauthManual" : "settings.providers.oauthWaiting")}
      </p>
      <Show when={props.view.verificationUrl}>
        {(address) => (
          <div class="flex flex-col gap-2 rounded-md bg-panel-2 px-3 py-2">
            <Show
              when={props.view.openableUrl}
              fallback={
                <span class="break-all font-mono text-xs" data-oauth-url="text">
                  {address()}
                </span>
              }
            >
              {(link) => (
                <a
                  class="break-all font-mono text-xs text-accent underline"
                  href={link()}
                  data-oauth-url="link"
                  onClick={(event) => {
                    event.preventDefault();
                    open(link());
                  }}
                >
                  {address()}
                </a>
              )}
            </Show>
            <div class="flex gap-2">
              <Show when={props.view.openableUrl}>
                {(link) => (
                  <SettingsButton primary data-oauth-open="" onClick={() => open(link())}>
                    {translate("settings.providers.oauthOpenBrowser")}
                  </SettingsButton>
                )}
              </Show>
              <SettingsButton data-oauth-copy="" onClick={() => void copy(address())}>
                {translate("common.copy")}
              </SettingsButton>
            </div>
          </div>
        )}
      </Show>
      <Show
        when={props.view.userCode}
        fallback={
          <Show when={props.view.instructions}>
            <p class="whitespace-pre-wrap text-xs text-muted" data-oauth-instructions="">
              {props.view.instructions}
            </p>
          </Show>
        }
      >
        {(userCode) => (
          <button
            type="button"
            class="flex flex-col items-center gap-1 rounded-md border border-panel-3 px-3 py-2"
            title={translate("settings.providers.oauthUserCode")}
            data-oauth-user-code=""
            onClick={() => void copy(userCode())}
          >
            <span class="text-xs text-muted">{translate("settings.providers.oauthUserCode")}</span>
            <span class="font-mono text-lg tracking-widest">{userCode()}</span>
          </button>
        )}
      </Show>
      <Show when={props.view.manual}>
        <div class="flex gap-2" data-oauth-manual="">
          <TextInput class="flex-1" monospace value={code()} placeholder={translate("settings.providers.oauthManualCode")} label={translate("settings.providers.oauthManualCode")} onInput={setCode} />
          <SettingsButton primary busy={submitting()} data-oauth-submit="" onClick={() => void submit()}>
            {translate("settings.providers.oauthSubmitCode")}
          </SettingsButton>
        </div>
      </Show>
      <div class="flex justify-end">
        <SettingsButton data-oauth-cancel="" onClick={() => void props.signIn.cancel().catch(() => undefined)}>
          {translate("common.cancel")}
        </SettingsButton>
      </div>
    </>
  );
}
