// The dialog through which a user tips an app's author in points. Each dialog sends one client
// tip id, so a retried request never pays twice; a voided tip gets a new id for the next try.
import { createSignal, For, onMount, Show, type JSX } from "solid-js";
import { authClient } from "../../foundation/auth/authClient";
import { translate } from "../../foundation/i18n";
import { Button, ModalDialog, showToast } from "../../foundation/ui";
import { submitTip } from "../api";
import { formatPoints, parseTipAmount, TIP_DEFAULT, TIP_MAX, TIP_MESSAGE_MAX, TIP_PRESETS, tipFailure } from "./tipRules";

export interface TipDialogProps {
  appId: string;
  appName: string;
  authorName: string;
  onClose: () => void;
  onTipped?: (balance: number | null) => void;
}

const newTipId = () => crypto.randomUUID();

export function TipDialog(props: TipDialogProps): JSX.Element {
  const [tipId, setTipId] = createSignal(newTipId());
  const [amountText, setAmountText] = createSignal(TIP_DEFAULT);
  const [message, setMessage] = createSignal("");
  const [balance, setBalance] = createSignal<number | null>(null);
  const [sending, setSending] = createSignal(false);
  const [errorBar, setErrorBar] = createSignal<{ text: string; recharge: boolean } | null>(null);
  const amount = () => parseTipAmount(amountText());
  const messageTooLong = () => message().length > TIP_MESSAGE_MAX;
  const canConfirm = () => !sending() && amount().kind === "ok" && !messageTooLong();

  onMount(() => {
    authClient.getPointBalance().then(
      (answer) => typeof answer.balance === "number" && Number.isFinite(answer.balance) && setBalance(answer.balance),
      () => undefined,
    );
  });

  async function confirm(): Promise<void> {
    const parsed = amount();
    if (parsed.kind !== "ok") {
      setErrorBar({ text: translate("apps.tip.errorInvalidAmount"), recharge: false });
      return;
    }
    if (!canConfirm()) return;
    setSending(true);
    setErrorBar(null);
    try {
      const trimmed = message().trim();
      const outcome = await submitTip(props.appId, parsed.amount, trimmed || undefined, tipId());
      if (outcome.ok) {
        authClient.invalidatePointBalanceCache();
        const after = (outcome.data as { balance_after?: unknown } | null)?.balance_after;
        const newBalance = typeof after === "number" && Number.isFinite(after) ? after : null;
        if (newBalance !== null) setBalance(newBalance);
        showToast(translate("apps.tip.success", { amount: formatPoints(parsed.amount), author: props.authorName }), "success");
        props.onTipped?.(newBalance);
        props.onClose();
        return;
      }
      const failure = tipFailure(outcome, parsed.amount, balance());
      const text = translate(failure.key, failure.values);
      if (failure.show === "bar") {
        setErrorBar({ text, recharge: failure.recharge === true });
        return;
      }
      showToast(text, "error");
      if (failure.newTipId) setTipId(newTipId());
      if (failure.close) props.onClose();
    } finally {
      setSending(false);
    }
  }

  function recharge(): void {
    props.onClose();
    setTimeout(() => window.dispatchEvent(new CustomEvent("zuvi:open-recharge")), 0);
  }

  return (
    <ModalDialog label={translate("apps.tip.action")} onClose={props.onClose} widthClass="w-[400px] max-w-[calc(100vw-32px)]">
      <div data-testid="tip-dialog" data-client-tip-id={tipId()} class="flex flex-col gap-3 text-sm">
        <header>
          <h2 class="text-base font-semibold">{translate("apps.tip.action")}</h2>
          <p class="text-xs text-muted">{translate("apps.tip.target", { author: props.authorName, app: props.appName })}</p>
        </header>
        <div class="flex flex-col gap-2">
          <span class="text-xs font-medium">{translate("apps.tip.amountLabel")}</span>
          <div class="flex flex-wrap gap-2" role="group" aria-label={translate("apps.tip.amountLabel")}>
            <For each={TIP_PRESETS}>
              {(preset) => (
                <Button
                  variant={amountText().trim() === String(preset) ? "primary" : "secondary"}
                  aria-pressed={amountText().trim() === String(preset)}
                  onClick={() => setAmountText(String(preset))}
                >
                  {formatPoints(preset)}
                </Button>
              )}
            </For>
          </div>
          <label class="flex items-center gap-2 text-xs">
            <span>{translate("apps.tip.amountCustom")}</span>
            <input
              class="min-w-0 flex-1 rounded-md border border-panel-3 bg-transparent px-2 py-1 text-sm"
              inputmode="numeric"
              aria-invalid={amount().kind !== "ok"}
              value={amountText()}
              onInput={(event) => setAmountText(event.currentTarget.value)}
            />
            <span>{translate("apps.tip.pointsUnit")}</span>
          </label>
          <p class={`text-xs ${amount().kind === "ok" ? "text-muted" : "text-danger"}`} data-testid="tip-amount-hint">
            {amount().kind === "tooLarge"
              ? translate("apps.tip.errorTooLarge", { max: formatPoints(TIP_MAX) })
              : amount().kind === "invalid"
                ? translate("apps.tip.errorInvalidAmount")
                : translate("apps.tip.amountRange")}
          </p>
        </div>
        <label class="flex flex-col gap-1 text-xs">
          <span>{translate("apps.tip.messageLabel")}</span>
          <textarea
            class="min-h-16 rounded-md border border-panel-3 bg-transparent px-2 py-1 text-sm"
            maxLength={TIP_MESSAGE_MAX}
            placeholder={translate("apps.tip.messagePlaceholder")}
            value={message()}
            onInput={(event) => setMessage(event.currentTarget.value)}
          />
          <span class={`self-end ${messageTooLong() ? "text-danger" : "text-muted"}`}>{`${message().length}/${TIP_MESSAGE_MAX}`}</span>
        </label>
        <p class="text-xs text-muted">
          {translate("apps.tip.balanceLabel")}: {balance() === null ? "—" : `${formatPoints(balance()!)} ${translate("apps.tip.pointsUnit")}`}
        </p>
        <Show when={errorBar()}>
          {(bar) => (
            <div role="alert" class="flex items-center gap-2 rounded-md bg-panel-2 px-2 py-1 text-xs text-danger">
              <span class="flex-1">{bar().text}</span>
              <Show when={bar().recharge}>
                <Button size="sm" onClick={recharge}>
                  {translate("apps.tip.recharge")}
                </Button>
              </Show>
            </div>
          )}
        </Show>
        <div class="flex justify-end">
          <Button variant="primary" disabled={!canConfirm()} onClick={() => void confirm()}>
            {sending() ? translate("apps.tip.confirming") : translate("apps.tip.confirm")}
          </Button>
        </div>
      </div>
    </ModalDialog>
  );
}
