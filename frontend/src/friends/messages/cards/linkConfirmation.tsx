// Opening a link another user put on a card: only a link that passes the safe-link check, and only
// after the user confirmed its host. A confirmation given after the account changed counts as a
// refusal: the link was asked about for someone else.
import { createSignal, onCleanup, Show, type JSX } from "solid-js";
import { onOwnerChange, ownerGeneration } from "../../../foundation/engine/owner";
import { openUrlWithFallback } from "../../../foundation/bridge/openUrl";
import { translate } from "../../../foundation/i18n";
import { ConfirmDialog } from "../../../foundation/ui/ConfirmDialog";
import { showToast } from "../../../foundation/ui/toast";
import { messagesPageText } from "../messagesPageTexts";
import { safeLinkHost } from "../safeLink";

export interface LinkConfirmation {
  /** Checks and asks; true only when the link was opened. */
  open(url: string): Promise<boolean>;
  Dialog(): JSX.Element;
}

export function createLinkConfirmation(): LinkConfirmation {
  const [asking, setAsking] = createSignal<{ host: string; settle(answer: boolean): void } | null>(null);
  const settle = (answer: boolean) => {
    const current = asking();
    setAsking(null);
    current?.settle(answer);
  };
  onCleanup(onOwnerChange(() => settle(false)));
  onCleanup(() => settle(false));

  async function confirmHost(host: string): Promise<boolean> {
    const generation = ownerGeneration();
    settle(false);
    const answer = await new Promise<boolean>((resolve) => setAsking({ host, settle: resolve }));
    return answer && ownerGeneration() === generation;
  }

  return {
    async open(url) {
      const host = safeLinkHost(url);
      if (!host) {
        showToast(translate("card.link.unsafe"), "error");
        return false;
      }
      if (!(await confirmHost(host))) return false;
      await openUrlWithFallback(url);
      return true;
    },
    Dialog: () => (
      <Show when={asking()}>
        {(current) => (
          <ConfirmDialog
            title={messagesPageText("externalSiteTitle")}
            message={
              <>
                {messagesPageText("externalSitePrompt")} <strong class="break-all text-fg" data-external-host="">{current().host}</strong>
              </>
            }
            confirmLabel={messagesPageText("openLink")}
            onConfirm={() => settle(true)}
            onClose={() => settle(false)}
          />
        )}
      </Show>
    ),
  };
}
