// Asks the user before an app reads or writes a file the user did not pick for it, naming the app,
// the operation and the normalised path. Questions wait in turn; closing, Escape and the focused
// default button all deny. Only an explicit "allow" grants.
import { createSignal, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { ConfirmDialog } from "../../foundation/ui";
import type { FileOperation } from "./fileAccess";

export interface FileAccessQuestion {
  appName: string;
  operation: FileOperation;
  path: string;
}

interface Pending extends FileAccessQuestion {
  settle(allowed: boolean): void;
}

const [queue, setQueue] = createSignal<readonly Pending[]>([]);

export interface FileAccessAsk {
  answer: Promise<boolean>;
  /** Takes the question back (its frame went away): it is answered "deny" and never shown. */
  withdraw(): void;
}

export function askFileAccess(question: FileAccessQuestion): FileAccessAsk {
  let pending!: Pending;
  const answer = new Promise<boolean>((resolve) => {
    let settled = false;
    pending = {
      ...question,
      settle(allowed) {
        if (settled) return;
        settled = true;
        setQueue((current) => current.filter((item) => item !== pending));
        resolve(allowed);
      },
    };
  });
  setQueue((current) => [...current, pending]);
  return { answer, withdraw: () => pending.settle(false) };
}

export function FileAccessPrompt(): JSX.Element {
  return (
    // Keyed: each question gets its own dialog, so a late close never answers the next one.
    <Show when={queue()[0]} keyed>
      {(question) => {
        const operation = translate(question.operation === "read" ? "apps.fileAccess.read" : "apps.fileAccess.write");
        // The app's frame may hold the keyboard focus: move it to "cancel", so Escape and Enter deny.
        const focusDeny = (element: HTMLElement) => setTimeout(() => element.closest("section")?.querySelector("button")?.focus());
        return (
          <ConfirmDialog
            title={translate("apps.fileAccess.title")}
            confirmLabel={translate("apps.fileAccess.allow")}
            onConfirm={() => question.settle(true)}
            onClose={() => question.settle(false)}
            message={
              <span ref={focusDeny} class="flex flex-col gap-2" data-testid="file-access-prompt" data-operation={question.operation}>
                <span>{translate("apps.fileAccess.message", { app: question.appName, operation })}</span>
                <code class="break-all rounded bg-canvas px-2 py-1 font-mono text-fg" data-testid="file-access-path">
                  {question.path}
                </code>
              </span>
            }
          />
        );
      }}
    </Show>
  );
}

export function resetFileAccessPromptForTests(): void {
  for (const pending of queue()) pending.settle(false);
}
