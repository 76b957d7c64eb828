// The recovery buttons of one failed dependency: AI repair, copy the repair prompt, reopen the
// repair chat, and the Defender exclusion offer.
import { Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { Button } from "../../foundation/ui";
import { DefenderOfferButton } from "./DefenderOfferButton";
import { copyWithFeedback, dependencyRepairFlow, dependencyStore, repairWithFeedback } from "./index";

export function DependencyRepairActions(props: { id: string }): JSX.Element {
  const blocked = () => dependencyStore.coreDiagnostic() !== null;
  const session = () => dependencyRepairFlow.dependencyRepairSession(props.id);
  return (
    <div class="flex flex-wrap items-center gap-2" data-testid="dependency-repair-actions">
      <Button
        variant="primary"
        disabled={dependencyRepairFlow.running() || blocked()}
        title={blocked() ? translate("settings.deps.coreBlocked") : undefined}
        onClick={() => void repairWithFeedback(props.id)}
        data-testid="dependency-ai-repair"
      >
        {translate("settings.deps.aiRepair")}
      </Button>
      <Button disabled={dependencyRepairFlow.copying()} onClick={() => void copyWithFeedback(props.id)} data-testid="dependency-copy-prompt">
        {translate("settings.deps.copyPrompt")}
      </Button>
      <Show when={session()}>
        <Button variant="ghost" onClick={() => dependencyRepairFlow.reopenDependencyRepair(props.id)} data-testid="dependency-open-repair">
          {translate("settings.deps.openRepair")}
        </Button>
      </Show>
      <DefenderOfferButton id={props.id} />
    </div>
  );
}
