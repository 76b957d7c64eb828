// The Defender exclusions this client added and may undo.
import { createSignal, For, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { Button } from "../../foundation/ui";
import { DefenderConsentPanel } from "./DefenderConsentPanel";
import { fetchDefenderOffer } from "./defenderCalls";
import type { DefenderOffer } from "./defenderConsent";
import { dependencyStore } from "./index";

export function DefenderReceiptList(): JSX.Element {
  const active = () => dependencyStore.defenderReceipts().filter((receipt) => receipt.owned === true && receipt.status === "added");
  const [undo, setUndo] = createSignal<{ offer: DefenderOffer; depId: string } | null>(null);

  async function openUndo(depId: string) {
    try {
      const offer = await fetchDefenderOffer(depId);
      if (offer.receipt?.owned === true && offer.revokeNonce) setUndo({ offer, depId });
    } catch {
      // The refreshed report decides what is offered next.
    }
  }

  return (
    <>
      <For each={active()}>
        {(receipt) => (
          <div class="flex flex-wrap items-center gap-2 text-xs text-muted" data-testid="defender-receipt">
            <span>{translate("settings.deps.defender.active")}</span>
            <code class="font-mono">{receipt.scope}</code>
            <Button onClick={() => void openUndo(receipt.depId)} data-testid="defender-revoke">
              {translate("settings.deps.defender.revokeTitle")}
            </Button>
          </div>
        )}
      </For>
      <Show when={undo()}>{(current) => <DefenderConsentPanel offer={current().offer} depId={current().depId} revoke close={() => setUndo(null)} />}</Show>
    </>
  );
}
