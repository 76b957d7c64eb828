// The two-step share dialog: first the friend and the period, then the proof of being the account
// holder (password, or an SMS code after a human check). Closing it cancels a ceremony in progress
// and hands the focus back to whatever opened it.
import { For, Show } from "solid-js";
import { currentLanguage } from "../../foundation/i18n";
import { ModalDialog } from "../../foundation/ui";
import { DURATION_TEXT, SHARE_DURATIONS } from "../sharing/shareMessages";
import { friendText, type FriendTextKey } from "../texts";
import type { FriendsController } from "../workspace/friendsController";

export function ShareDialog(props: { controller: FriendsController }) {
  const c = props.controller;
  const s = c.sharing;
  const t = (key: FriendTextKey, values?: Record<string, string | number>) => friendText(currentLanguage(), key, values);
  const dialog = () => s.dialog()!;
  const device = () => c.ownDevices().find((d) => d.deviceId === dialog().deviceId);
  const peerName = () => s.ceremony()?.peerName || (dialog().peerId ? c.personName(dialog().peerId!) : "");
  let firstField: HTMLElement | undefined;

  const submit = (event: Event) => {
    event.preventDefault();
    void s.submitClientShare();
  };

  return (
    <ModalDialog label={t("share")} onClose={() => s.closeShareDialog()} widthClass="w-[400px]" initialFocus={() => firstField} trapFocus restoreFocus>
      <div class="fc-share-dialog flex flex-col gap-3" data-step={dialog().step}>
        <header class="flex items-center justify-between">
          <ol class="fc-steps">
            <li data-current={dialog().step === "devices" ? "" : undefined}>{t("securityStepDevices")}</li>
            <li data-current={dialog().step === "verify" ? "" : undefined}>{t("securityStepVerify")}</li>
          </ol>
          <button type="button" class="fc-link" aria-label={t("close")} title={t("close")} onClick={() => s.closeShareDialog()}>
            ×
          </button>
        </header>
        <Show when={dialog().step === "devices"}>
          <Show when={c.friends().length} fallback={<p class="text-sm text-muted">{t("shareFirst")}</p>}>
            <label class="fc-field">
              <span>{t("shareChoose")}</span>
              <select
                class="fc-select"
                ref={(element) => (firstField = element)}
                value={dialog().peerId ?? ""}
                onChange={(event) => s.chooseSharePeer(event.currentTarget.value)}
              >
                <option value="" disabled>
                  {t("shareChoose")}
                </option>
                <For each={c.friends()}>{(friend) => <option value={friend.userId}>{c.personName(friend.userId)}</option>}</For>
              </select>
            </label>
            <div class="fc-durations" role="radiogroup">
              <For each={SHARE_DURATIONS}>
                {(duration) => (
                  <label class="fc-check">
                    <input type="radio" name="fc-share-duration" checked={s.shareDuration() === duration} onChange={() => s.setShareDuration(duration)} />
                    <span>{t(DURATION_TEXT[duration])}</span>
                  </label>
                )}
              </For>
            </div>
            <p class="text-xs text-muted">{t("shareHint")}</p>
          </Show>
          <footer class="fc-dialog-actions">
            <button type="button" class="fc-button" onClick={() => s.closeShareDialog()}>
              {t("cancel")}
            </button>
            <button
              type="button"
              class="fc-button fc-button-primary"
              disabled={!dialog().peerId || s.busy()}
              onClick={() => void s.startClientShare(dialog().peerId!)}
            >
              {t("share")}
            </button>
          </footer>
        </Show>
        <Show when={dialog().step === "verify"}>
          <form class="flex flex-col gap-3" onSubmit={submit}>
            <h2 class="text-base font-semibold">{t("verifyShareTitle")}</h2>
            <p class="text-sm text-muted">{t("verifyShareSubtitle", { name: peerName(), device: c.deviceLabel(device()) })}</p>
            <div class="fc-method-tabs" role="tablist">
              <button type="button" role="tab" aria-selected={s.method() === "password"} onClick={() => s.setMethod("password")}>
                {t("verifyMethodPassword")}
              </button>
              <button type="button" role="tab" aria-selected={s.method() === "sms"} onClick={() => s.setMethod("sms")}>
                {t("verifyMethodSms")}
              </button>
            </div>
            <Show
              when={s.method() === "password"}
              fallback={
                <>
                  <Show when={s.ceremony()?.phoneMasked}>
                    <p class="text-sm">
                      {t("accountPhoneLabel")}: {s.ceremony()!.phoneMasked}
                    </p>
                  </Show>
                  <label class="fc-field">
                    <span>{t("smsCodeLabel")}</span>
                    <span class="flex gap-2">
                      <input
                        class="fc-input"
                        inputmode="numeric"
                        autocomplete="one-time-code"
                        maxLength={6}
                        placeholder={t("smsCodePlaceholder")}
                        value={s.code()}
                        onInput={(event) => s.setCode(event.currentTarget.value)}
                      />
                      <button
                        type="button"
                        class="fc-button fc-send-code"
                        disabled={!s.ceremony() || s.busy() || s.countdown() > 0}
                        onClick={() => void s.sendClientShareSms()}
                      >
                        {s.countdown() > 0 ? t("resendAfter", { seconds: s.countdown() }) : t("sendSmsCode")}
                      </button>
                    </span>
                  </label>
                </>
              }
            >
              <label class="fc-field">
                <span>{t("accountPhoneLabel")}</span>
                <input
                  class="fc-input"
                  type="tel"
                  autocomplete="tel"
                  placeholder={t("accountPhonePlaceholder")}
                  value={s.phone()}
                  onInput={(event) => s.setPhone(event.currentTarget.value)}
                />
              </label>
              <label class="fc-field">
                <span>{t("accountPasswordLabel")}</span>
                <span class="flex gap-2">
                  <input
                    class="fc-input"
                    type={s.passwordVisible() ? "text" : "password"}
                    autocomplete="current-password"
                    placeholder={t("accountPasswordPlaceholder")}
                    value={s.password()}
                    onInput={(event) => s.setPassword(event.currentTarget.value)}
                  />
                  <button type="button" class="fc-button" onClick={() => s.togglePasswordVisible()}>
                    {t(s.passwordVisible() ? "hidePassword" : "showPassword")}
                  </button>
                </span>
              </label>
            </Show>
            <Show when={s.stepError()}>{(key) => <p class="text-sm text-danger" role="alert">{t(key())}</p>}</Show>
            <Show when={!s.stepError() && s.stepNotice()}>{(key) => <p class="text-sm text-muted" role="status">{t(key())}</p>}</Show>
            <footer class="fc-dialog-actions">
              <Show when={!dialog().requestCardId}>
                <button type="button" class="fc-button" onClick={() => s.stepBack()}>
                  {t("stepBack")}
                </button>
              </Show>
              <button type="button" class="fc-button" onClick={() => void (s.ceremony() ? s.cancelClientShare().then(() => s.closeShareDialog()) : s.closeShareDialog())}>
                {t("cancel")}
              </button>
              <button type="submit" class="fc-button fc-button-primary" disabled={!s.ceremony() || s.busy()}>
                {t("verifyAndShare")}
              </button>
            </footer>
          </form>
        </Show>
      </div>
    </ModalDialog>
  );
}
