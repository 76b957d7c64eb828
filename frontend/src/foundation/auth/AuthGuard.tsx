// The sign-in gate around a window's content: the checking view while the sign-in is restored,
// the login panel while no one is signed in, and the content (with the cloud issue in context)
// once someone is.
import { createContext, Match, onCleanup, onMount, Show, Switch, useContext, type Accessor, type JSX } from "solid-js";
import { createAuthGate, DEFAULT_AUTH_GATE_TIMINGS, type AuthGateTimings, type CloudIssue } from "./authGate";
import { browserAuthGateDeps, type AuthGateDeps } from "./authGateDeps";
import { CheckingSpinner } from "./CheckingSpinner";
import { LoginPanel, type LoginPanelProps } from "./LoginPanel";
import { StartupSplash } from "./StartupSplash";
import "./authGuard.css";

export interface AuthGuardContextValue {
  /** The daemon's cloud sign-in state while it is not "ok". */
  issue: Accessor<CloudIssue | null>;
  /** Signs out and shows the login panel with the message (or one fitting the cloud issue). */
  reauthenticate(message?: string): void;
}

const AuthGuardContext = createContext<AuthGuardContextValue>();

export function useAuthGuard(): AuthGuardContextValue | undefined {
  return useContext(AuthGuardContext);
}

export interface AuthGuardProps {
  children?: JSX.Element;
  /** For tests: shorter waits. */
  timings?: Partial<AuthGateTimings>;
  /** For tests: fakes in place of the services. */
  deps?: Partial<AuthGateDeps>;
  /** For tests: further props of the login panel (its test seams). */
  loginPanel?: Partial<LoginPanelProps>;
}

export function AuthGuard(props: AuthGuardProps): JSX.Element {
  const gate = createAuthGate(
    { ...browserAuthGateDeps(), ...props.deps },
    { ...DEFAULT_AUTH_GATE_TIMINGS, ...props.timings },
  );
  onMount(() => gate.start());
  onCleanup(() => gate.dispose());
  const context: AuthGuardContextValue = { issue: gate.cloudIssue, reauthenticate: gate.reauthenticate };

  return (
    <>
      <Switch>
        <Match when={gate.state() === "checking"}>
          <div class="zuvi-auth-guard zuvi-auth-checking">
            <CheckingSpinner />
            <div class="zuvi-auth-checking-text" role="status">
              {gate.checkingText()}
            </div>
          </div>
        </Match>
        <Match when={gate.state() === "unauthenticated"}>
          <LoginPanel
            {...props.loginPanel}
            onAuthenticated={gate.onAuthenticated}
            initialError={gate.loginError()}
            daemonFatal={gate.daemonFatal()}
            engineFatal={gate.engineFatal()}
            daemonFatalDetail={gate.daemonFatalDetail()}
            engineFatalDetail={gate.engineFatalDetail()}
            daemonNotice={gate.daemonNotice()}
          />
        </Match>
        <Match when={gate.state() === "authenticated"}>
          <AuthGuardContext.Provider value={context}>
            <Show when={gate.providerStatus()}>
              {(status) => (
                <div class="zuvi-auth-provider-sync" role="status" aria-live="polite">
                  <Show when={status() === "loading"} fallback={<ProviderSyncRetry onRetry={gate.retryProviderSync} />}>
                    Zuvi.AI 配置正在同步，会话已就绪。
                  </Show>
                </div>
              )}
            </Show>
            {props.children}
          </AuthGuardContext.Provider>
        </Match>
      </Switch>
      <Show when={!gate.splashDone()}>
        <StartupSplash onDone={gate.markSplashDone} />
      </Show>
    </>
  );
}

function ProviderSyncRetry(props: { onRetry: () => void }): JSX.Element {
  return (
    <>
      Zuvi.AI 配置暂未同步完成。
      <button type="button" class="zuvi-auth-provider-sync-retry" onClick={() => props.onRetry()}>
        重试同步
      </button>
    </>
  );
}
