// The timer form's workspace field: typed, chosen from the recent workspaces, picked with the
// desktop's folder dialog, or browsed folder by folder through the engine when there is no
// dialog (outside the shell, or when it failed).
import { createSignal, For, Show, type JSX } from "solid-js";
import { pickWorkspaceFolder } from "../../../foundation/bridge/wrappers";
import { readFolderListing, type FolderListing } from "../../../foundation/engine";
import { translate } from "../../../foundation/i18n";
import { Button } from "../../../foundation/ui";

export interface WorkspaceFieldProps {
  value: string;
  onChange(value: string): void;
  current: string | null;
  recents: readonly string[];
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function WorkspaceField(props: WorkspaceFieldProps): JSX.Element {
  const [listing, setListing] = createSignal<FolderListing | null>(null);
  const [loading, setLoading] = createSignal(false);
  const [error, setError] = createSignal<string | null>(null);
  let listSeq = 0;

  async function list(path: string): Promise<void> {
    const seq = ++listSeq;
    setLoading(true);
    setError(null);
    try {
      const answer = await readFolderListing(path);
      if (seq === listSeq) setListing(answer);
    } catch (failure) {
      if (seq === listSeq) setError(messageOf(failure));
    } finally {
      if (seq === listSeq) setLoading(false);
    }
  }

  async function browse(): Promise<void> {
    const start = props.value.trim();
    const chosen = await pickWorkspaceFolder(start || null);
    if (chosen === null) return; // cancelled
    if (typeof chosen === "string" && chosen.trim()) return props.onChange(chosen);
    return list(start || props.current || "/");
  }

  return (
    <div class="flex flex-col gap-1.5">
      <label class="flex flex-col gap-1 text-xs text-muted">
        {translate("timer.form.workspace")}
        <div class="flex gap-2">
          <input
            class="h-8 min-w-0 flex-1 rounded-md border border-border bg-canvas px-2 text-sm text-fg"
            value={props.value}
            data-testid="timer-form-workspace"
            onInput={(event) => props.onChange(event.currentTarget.value)}
          />
          <Button disabled={loading()} onClick={() => void browse()}>
            {translate("workspace.browse")}
          </Button>
        </div>
      </label>
      <Show when={props.recents.length > 0}>
        <select
          class="h-8 rounded-md border border-border bg-canvas px-2 text-xs text-fg"
          aria-label={translate("timer.form.recentWorkspaces")}
          onChange={(event) => {
            const value = event.currentTarget.value;
            event.currentTarget.value = "";
            if (value) props.onChange(value);
          }}
        >
          <option value="">{translate("timer.form.recentWorkspaces")}</option>
          <For each={props.recents}>{(path) => <option value={path}>{path}</option>}</For>
        </select>
      </Show>
      <Show when={error()}>
        <p class="text-xs text-danger" role="alert">{error()}</p>
      </Show>
      <Show when={listing()}>
        {(shown) => (
          <div class="flex max-h-48 flex-col gap-0.5 overflow-y-auto rounded-md border border-border p-1 text-xs" data-testid="timer-folder-browser">
            <div class="truncate px-2 py-1 font-mono text-muted">{shown().path}</div>
            <Show when={shown().parent}>
              <button type="button" class="rounded px-2 py-1 text-left hover:bg-panel-2" disabled={loading()} onClick={() => void list(shown().parent!)}>
                ↑ ..
              </button>
            </Show>
            <For each={shown().dirs}>
              {(dir) => (
                <button type="button" class="truncate rounded px-2 py-1 text-left hover:bg-panel-2" disabled={loading()} onClick={() => void list(dir.path)}>
                  {dir.name}
                </button>
              )}
            </For>
            <Button
              variant="primary"
              class="mt-1 self-end"
              disabled={loading()}
              onClick={() => {
                props.onChange(shown().path);
                setListing(null);
              }}
            >
              {translate("workspace.browseHere")}
            </Button>
          </div>
        )}
      </Show>
    </div>
  );
}
