// The Defender exclusion offer of one dependency: fetched whenever its failure changes (older
// answers are dropped), shown as a button when eligible, or as a note when the folder was
// already excluded by someone else.
import { createEffect, createSignal, on, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { Button } from "../../foundation/ui";
import { DefenderConsentPanel } from "./DefenderConsentPanel";
import { fetchDefenderOffer } from "./defenderCalls";
import type { DefenderOffer } from "./defenderConsent";
import { dependencyStore } from "./index";

export function DefenderOfferButton(props: { id: string }): JSX.Element {
  const [offer, setOffer] = createSignal<DefenderOffer | null>(null);
  const [panelOffer, setPanelOffer] = createSignal<DefenderOffer | null>(null);
  const [fetching, setFetching] = createSignal(false);
  const failureId = () => dependencyStore.dependencyById(props.id)?.failure?.id ?? null;
  let generation = 0;

  createEffect(
    on(failureId, (failure) => {
      const mine = ++generation;
      setOffer(null);
      if (!failure) return;
      fetchDefenderOffer(props.id).then(
        (answer) => mine === generation && setOffer(answer),
        () => mine === generation && setOffer(null),
      );
    }),
  );

  async function open() {
    if (fetching()) return;
    setFetching(true);
    try {
      const fresh = await fetchDefenderOffer(props.id);
      setOffer(fresh);
      if (fresh.eligible && !fresh.alreadyPresent) setPanelOffer(fresh);
    } catch {
      setOffer(null);
    } finally {
      setFetching(false);
    }
  }

  return (
    <>
      <Show when={offer()?.alreadyPresent}>
        <span class="text-xs text-muted" data-testid="defender-already-present">
          {translate("settings.deps.defender.already_present")}
        </span>
      </Show>
      <Show when={offer()?.eligible && !offer()?.alreadyPresent}>
        <Button disabled={fetching()} onClick={() => void open()} data-testid="defender-offer">
          {translate("settings.deps.defender.title")}
        </Button>
      </Show>
      <Show when={panelOffer()}>{(current) => <DefenderConsentPanel offer={current()} depId={props.id} close={() => setPanelOffer(null)} />}</Show>
    </>
  );
}
