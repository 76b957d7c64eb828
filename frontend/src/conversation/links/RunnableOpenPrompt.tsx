// Asks before a link opens a file that would run: the full path, and opening only on a yes.
import { onCleanup, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n/translate";
import { ConfirmDialog } from "../../foundation/ui/ConfirmDialog";
import { registerRunnableOpenHost, runnableOpenRequest } from "./executables";

export function RunnableOpenPrompt(): JSX.Element {
  onCleanup(registerRunnableOpenHost());
  return (
    <Show when={runnableOpenRequest()} keyed>
      {(request) => {
        let confirmed = false;
        return (
          <ConfirmDialog
            title={translate("session.runnableOpen.title")}
            message={
              <>
                {translate("session.runnableOpen.message")}
                <code class="mt-2 block break-all rounded bg-panel-2 px-2 py-1 font-mono text-[11px] text-fg" data-testid="runnable-open-path">
                  {request.path}
                </code>
              </>
            }
            confirmLabel={translate("session.runnableOpen.confirm")}
            onConfirm={() => {
              confirmed = true;
              request.answer(true);
            }}
            onClose={() => {
              if (!confirmed) request.answer(false);
            }}
          />
        );
      }}
    </Show>
  );
}
