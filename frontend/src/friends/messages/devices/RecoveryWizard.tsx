// The identity recovery wizard under the own devices list: a collapsible section that walks
// through begin, the method (phone and password, or an SMS code) and finish.
import { ChevronDown, ChevronRight } from "lucide-solid";
import { Match, Show, Switch, type JSX } from "solid-js";
import { useAuthGuard } from "../../../foundation/auth/AuthGuard";
import { onOwnerChange } from "../../../foundation/engine/owner";
import { Button } from "../../../foundation/ui/Button";
import { friendRecovery } from "../../bridge/entryPoints";
import { messagesPageText } from "../messagesPageTexts";
import { createRecoveryCeremony, type RecoveryMethod } from "./recoveryCeremony";

const INPUT = "tovu-input w-full rounded border border-panel-3 bg-transparent px-2 py-1.5 text-sm";

export function RecoveryWizard(props: { reloadDevices(): Promise<boolean> }): JSX.Element {
  const guard = useAuthGuard();
  const wizard = createRecoveryCeremony({
    recovery: (step, body, signal) => friendRecovery(step, body, signal),
    reloadDevices: () => props.reloadDevices(),
    onOwnerChange,
  });
  const methodButton = (method: RecoveryMethod, label: string) => (
    <button
      type="button"
      class={`flex-1 rounded px-3 py-1.5 text-xs ${wizard.method() === method ? "bg-elevated text-fg shadow-sm ring-1 ring-panel-3" : "text-muted hover:text-fg"}`}
      aria-pressed={wizard.method() === method}
      onClick={() => wizard.setMethod(method)}
    >
      {label}
    </button>
  );

  return (
    <section class="rounded-lg ring-1 ring-panel-3" data-recovery-wizard>
      <button type="button" class="flex w-full items-center gap-2 px-3 py-2 text-left text-sm font-medium" aria-expanded={wizard.open()} onClick={() => wizard.toggle()}>
        {wizard.open() ? <ChevronDown size={14} aria-hidden="true" /> : <ChevronRight size={14} aria-hidden="true" />}
        {messagesPageText("recoverDevice")}
      </button>
      <Show when={wizard.open()}>
        <div class="flex flex-col gap-3 border-t border-panel-3 px-3 py-3 text-xs">
          <p class="text-muted">{messagesPageText("deviceRecoveryLocalOnly")}</p>
          <p class="rounded bg-panel-2 px-2 py-1.5 leading-relaxed text-warning">{messagesPageText("deviceRecoveryWarning")}</p>
          <Show
            when={wizard.ceremony()}
            fallback={
              <Button variant="primary" class="self-start" disabled={wizard.busy() === "starting"} onClick={() => void wizard.begin()} data-recovery-start>
                {messagesPageText(wizard.busy() === "starting" ? "deviceRecoveryStarting" : "deviceRecoveryStart")}
              </Button>
            }
          >
            {(ceremony) => (
              <>
                <Show when={ceremony().rootTransition}>
                  <p class="text-warning">{messagesPageText("deviceRecoveryRootTransition")}</p>
                </Show>
                <div class="flex gap-1 rounded bg-panel p-0.5">
                  {methodButton("password", messagesPageText("deviceRecoveryPasswordMethod"))}
                  {methodButton("sms", messagesPageText("deviceRecoverySmsMethod"))}
                </div>
                <Switch>
                  <Match when={wizard.method() === "password"}>
                    <label class="flex flex-col gap-1">
                      {messagesPageText("deviceRecoveryPhone")}
                      <input class={INPUT} type="tel" autocomplete="tel" value={wizard.phone()} onInput={(event) => wizard.setPhone(event.currentTarget.value)} data-recovery-phone />
                    </label>
                    <label class="flex flex-col gap-1">
                      {messagesPageText("deviceRecoveryPassword")}
                      <input class={INPUT} type="password" autocomplete="current-password" value={wizard.password()} onInput={(event) => wizard.setPassword(event.currentTarget.value)} data-recovery-password />
                    </label>
                    <p class="text-muted">{messagesPageText("deviceRecoveryPasswordHint")}</p>
                  </Match>
                  <Match when={wizard.method() === "sms"}>
                    <p>{messagesPageText("deviceRecoveryCodeDestination", { phone: ceremony().phoneMasked })}</p>
                    <p class="text-muted">{messagesPageText("deviceRecoverySmsHint")}</p>
                    <div class="flex items-end gap-2">
                      <label class="flex flex-1 flex-col gap-1">
                        {messagesPageText("deviceRecoveryCode")}
                        <input
                          class={INPUT}
                          inputmode="numeric"
                          autocomplete="one-time-code"
                          maxlength={ceremony().codeLength}
                          value={wizard.code()}
                          onInput={(event) => wizard.setCode(event.currentTarget.value)}
                          data-recovery-code
                        />
                      </label>
                      <Button disabled={wizard.secondsLeft() > 0 || wizard.busy() === "sending"} onClick={() => void wizard.sendCode()} data-recovery-send-code>
                        {wizard.secondsLeft() > 0
                          ? messagesPageText("deviceRecoveryResend", { seconds: wizard.secondsLeft() })
                          : messagesPageText(wizard.busy() === "sending" ? "deviceRecoverySending" : "deviceRecoverySendCode")}
                      </Button>
                    </div>
                  </Match>
                </Switch>
                <Button variant="primary" class="self-start" disabled={wizard.busy() === "finishing"} onClick={() => void wizard.finish()} data-recovery-finish>
                  {messagesPageText(wizard.busy() === "finishing" ? "deviceRecoveryFinishing" : "deviceRecoveryFinish")}
                </Button>
              </>
            )}
          </Show>
          <Show when={wizard.notice()}>{(key) => <p class="text-success" role="status">{messagesPageText(key())}</p>}</Show>
          <Show when={wizard.error()}>
            {(key) => (
              <div class="flex items-center gap-2" role="alert" data-recovery-error={key()}>
                <p class="text-danger">{messagesPageText(key())}</p>
                <Show when={key() === "deviceRecoveryRelogin" && guard}>
                  <Button onClick={() => guard!.reauthenticate(messagesPageText("deviceRecoveryRelogin"))}>{messagesPageText("deviceRecoverySignIn")}</Button>
                </Show>
              </div>
            )}
          </Show>
        </div>
      </Show>
    </section>
  );
}
