// Shown when the engine reports that the application runtime itself is unusable: nothing can be
// repaired by an agent session, but the recovery steps can be copied.
import { Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { Button } from "../../foundation/ui";
import { copyWithFeedback, dependencyRepairFlow, dependencyStore } from "./index";

export function CoreBlockedNotice(): JSX.Element {
  return (
    <Show when={dependencyStore.coreDiagnostic()}>
      {(diagnostic) => (
        <div role="alert" class="flex items-start gap-2 rounded-md border border-danger/40 px-3 py-2 text-xs text-danger" data-testid="core-blocked">
          <span class="flex-1">
            {diagnostic().message} {translate("settings.deps.coreBlocked")}
          </span>
          <Button disabled={dependencyRepairFlow.copying()} onClick={() => void copyWithFeedback()} data-testid="core-blocked-copy">
            {translate("settings.deps.copyPrompt")}
          </Button>
        </div>
      )}
    </Show>
  );
}
