// The card shown while no one is signed in: the local services' state, the sign-in button and,
// inside the shell, a button that restarts the local services.
import { createEffect, createSignal, on, onCleanup, Show, type JSX } from "solid-js";
import { isDesktopRuntime, recordDiagnosticEvent } from "../bridge";
import { translate, type MessageKey } from "../i18n";
import { describeAuthErrorWithHint, permissionHint } from "./authErrors";
import { restartServicesAndResume, SERVICES_RESTORED_MESSAGE, signIn, type SignInCallbacks } from "./signInFlow";
import "./loginPanel.css";

export interface LoginPanelProps {
  onAuthenticated: () => void;
  initialError?: string | null;
  daemonFatal?: boolean;
  engineFatal?: boolean;
  daemonFatalDetail?: string | null;
  engineFatalDetail?: string | null;
  daemonNotice?: string | null;
  /** Test seam: the sign-in wait's clock and timers. */
  signInWaitDeps?: SignInCallbacks["waitDeps"];
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === "string" ? error : String(error ?? "");
}

function FatalBox(props: { title: MessageKey; body: MessageKey; detail?: string | null }): JSX.Element {
  const hint = () => permissionHint(props.detail);
  return (
    <div class="zuvi-login-error zuvi-login-error-fatal" role="alert">
      <div class="zuvi-login-error-title">{translate(props.title)}</div>
      <div>{translate(props.body)}</div>
      <Show when={hint()}>
        <div class="zuvi-login-permission-guide">{hint()}</div>
      </Show>
    </div>
  );
}

export function LoginPanel(props: LoginPanelProps): JSX.Element {
  const [busy, setBusy] = createSignal(false);
  const [restarting, setRestarting] = createSignal(false);
  const [error, setError] = createSignal<string>(props.initialError ?? "");
  const [serverBusy, setServerBusy] = createSignal(false);
  createEffect(on(() => props.initialError, (next) => setError(next ?? ""), { defer: true }));

  let disposed = false;
  onCleanup(() => {
    disposed = true;
  });
  const inShell = isDesktopRuntime();
  const anyFatal = () => Boolean(props.daemonFatal || props.engineFatal);

  async function startSignIn(): Promise<void> {
    if (busy()) return;
    setBusy(true);
    try {
      const signedIn = await signIn({
        onServerBusy: (value) => !disposed && setServerBusy(value),
        waitDeps: props.signInWaitDeps,
      });
      if (signedIn && !disposed) props.onAuthenticated();
    } catch (failure) {
      recordDiagnosticEvent(messageOf(failure), "error", "auth");
      if (!disposed) setError(describeAuthErrorWithHint(failure));
    } finally {
      if (!disposed) setBusy(false);
    }
  }

  async function restartServices(): Promise<void> {
    if (busy() || restarting()) return;
    setRestarting(true);
    try {
      const signedIn = await restartServicesAndResume(() => !disposed);
      if (disposed) return;
      if (signedIn) props.onAuthenticated();
      else setError(SERVICES_RESTORED_MESSAGE);
    } catch (failure) {
      recordDiagnosticEvent(messageOf(failure), "error", "zuvi-backend");
      if (!disposed) setError(`本地服务重启失败：${messageOf(failure)}`);
    } finally {
      if (!disposed) setRestarting(false);
    }
  }

  const signInLabel = () => (busy() ? (serverBusy() ? "服务器繁忙，正在等待重试…" : "正在登录...") : "登 录");

  return (
    <div class="zuvi-auth-guard zuvi-auth-login">
      <div class="zuvi-login-card">
        <h1 class="zuvi-login-title">
          <img class="zuvi-login-logo" src="/zuvi-logo-horizontal.svg" width="168" height="77" alt="Zuvi" />
        </h1>
        <Show when={props.daemonFatal}>
          <FatalBox title="auth.daemonFatal.title" body="auth.daemonFatal.body" detail={props.daemonFatalDetail} />
        </Show>
        <Show when={props.engineFatal}>
          <FatalBox title="auth.engineFatal.title" body="auth.engineFatal.body" detail={props.engineFatalDetail} />
        </Show>
        <Show when={!anyFatal() && error()}>
          <div class="zuvi-login-error" role="alert">
            {error()}
          </div>
        </Show>
        <Show when={props.daemonNotice}>
          <div class="zuvi-login-notice" role="status">
            {props.daemonNotice}
          </div>
        </Show>
        <button type="button" class="zuvi-login-btn" disabled={busy()} onClick={() => void startSignIn()}>
          {signInLabel()}
        </button>
        <Show when={inShell && (error() || anyFatal())}>
          <button
            type="button"
            class="zuvi-login-btn zuvi-login-btn-secondary"
            disabled={busy() || restarting()}
            onClick={() => void restartServices()}
          >
            {restarting() ? "正在重启本地服务..." : "重启本地服务"}
          </button>
        </Show>
      </div>
    </div>
  );
}
