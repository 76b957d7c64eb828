// The consent panel for adding (or undoing) a Defender folder exclusion: the exact folder, the
// risk, an explicit consent box, and one request through the consent guard. Whatever the outcome,
// the dependency report is reloaded so it decides what is offered next.
import { createSignal, Show, type JSX } from "solid-js";
import { createClientRequestId } from "../../foundation/engine";
import { translate } from "../../foundation/i18n";
import { Button, ModalDialog } from "../../foundation/ui";
import { addDefenderExclusion, revokeDefenderExclusion } from "./defenderCalls";
import { ALREADY_ATTEMPTED, createDefenderConsent, DefenderConsentError, defenderResultKey, type DefenderOffer } from "./defenderConsent";
import { dependencyStore } from "./index";

export interface DefenderConsentPanelProps {
  offer: DefenderOffer;
  depId: string;
  revoke?: boolean;
  close: () => void;
}

export function DefenderConsentPanel(props: DefenderConsentPanelProps): JSX.Element {
  const revoke = props.revoke === true;
  const consent = createDefenderConsent(props.offer, revoke, createClientRequestId);
  const [approved, setApproved] = createSignal(false);
  const [running, setRunning] = createSignal(false);
  const [attempted, setAttempted] = createSignal(false);
  const [result, setResult] = createSignal<string | null>(null);
  const title = translate(revoke ? "settings.deps.defender.revokeTitle" : "settings.deps.defender.title");
  const folder = props.offer.scope ?? props.offer.receipt?.scope ?? "";

  async function confirm() {
    setRunning(true);
    try {
      const call = revoke ? revokeDefenderExclusion : addDefenderExclusion;
      const answer = await consent.submit((request) => call(props.depId, request));
      setResult(translate(defenderResultKey({ answer })));
    } catch (error) {
      if (error instanceof DefenderConsentError && error.code === ALREADY_ATTEMPTED) return;
      setResult(translate(defenderResultKey({ error })));
    } finally {
      setRunning(false);
      setAttempted(consent.attempted);
      if (consent.attempted) void dependencyStore.loadDependencies();
    }
  }

  return (
    <ModalDialog label={title} onClose={() => !running() && props.close()} widthClass="w-[440px]">
      <div class="flex flex-col gap-3 p-4 text-sm" data-testid="defender-panel">
        <h2 class="font-medium">{title}</h2>
        <code class="break-all rounded bg-panel-2 px-2 py-1 font-mono text-xs" data-testid="defender-folder">
          {folder}
        </code>
        <p class="text-xs text-muted">{translate(revoke ? "settings.deps.defender.revokeExplanation" : "settings.deps.defender.explanation")}</p>
        <label class="flex items-start gap-2 text-xs">
          <input
            type="checkbox"
            checked={approved()}
            disabled={running() || attempted()}
            onChange={(event) => {
              setApproved(event.currentTarget.checked);
              consent.approve(event.currentTarget.checked);
            }}
            data-testid="defender-consent"
          />
          <span>{translate("settings.deps.defender.consent")}</span>
        </label>
        <Show when={result()}>
          <p role="status" class="text-xs" data-testid="defender-result">
            {result()}
          </p>
        </Show>
        <div class="flex justify-end gap-2">
          <Button disabled={running()} onClick={props.close} data-testid="defender-cancel">
            {translate(result() ? "common.close" : "common.cancel")}
          </Button>
          <Button variant="primary" disabled={!approved() || running() || attempted()} onClick={() => void confirm()} data-testid="defender-confirm">
            {translate(revoke ? "settings.deps.defender.revokeConfirm" : "settings.deps.defender.confirm")}
          </Button>
        </div>
      </div>
    </ModalDialog>
  );
}
