// The changes panel: the files changed per user turn, newest turn first; a file opens as a diff
// (or with the system when there is none), right click shows the file menu.
import ChevronRight from "lucide-solid/icons/chevron-right";
import { createSignal, For, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { showToast } from "../../foundation/ui";
import { linkOpenerSeam } from "../seams";
import type { SessionRuntimeStore } from "../session";
import { changesByTurn, type FileChange, type TurnChanges } from "./dockModel";

/** A path made absolute against the workspace ("/" and "\" both separate). */
export function absolutePath(path: string, workspace: string | null): string {
  if (!workspace || /^([a-zA-Z]:[\\/]|[\\/])/.test(path)) return path;
  const separator = workspace.includes("\\") && !workspace.includes("/") ? "\\" : "/";
  return `${workspace.replace(/[\\/]+$/, "")}${separator}${path}`;
}

async function openChange(change: FileChange, workspace: string | null): Promise<void> {
  const opener = linkOpenerSeam.get();
  const path = absolutePath(change.path, workspace);
  if (!change.diff) {
    await opener.openPathWithFeedback(path);
    return;
  }
  const outcome = await opener.openFileChange({ path, patch: change.diff, additions: change.additions, deletions: change.deletions, tool: change.tool });
  if (outcome === "failed") showToast(`${translate("session.openPathFailed")}：${path}`, "warning");
  else if (outcome === "system") showToast(translate("session.openSystemFallback"), "warning");
}

export function changeTotals(turns: readonly TurnChanges[]): { additions: number; deletions: number } {
  return turns.reduce((sum, turn) => ({ additions: sum.additions + turn.additions, deletions: sum.deletions + turn.deletions }), { additions: 0, deletions: 0 });
}

export function sessionChanges(store: SessionRuntimeStore): TurnChanges[] {
  store.toolsVersion();
  return changesByTurn(store.timeline(), store.getMessage, store.getTool);
}

function Turn(props: { turn: TurnChanges; workspace: string | null }): JSX.Element {
  const [open, setOpen] = createSignal(false);
  const title = () =>
    props.turn.key === "pre" ? translate("session.dock.changesPre") : props.turn.preview || translate("session.dock.changesUntitled");
  return (
    <div class="flex flex-col" data-turn={props.turn.key}>
      <button type="button" class="flex items-center gap-1 rounded-md px-1 py-1 text-left hover:bg-panel-2" aria-expanded={open()} onClick={() => setOpen(!open())}>
        <ChevronRight size={12} class={open() ? "rotate-90" : ""} />
        <span class="min-w-0 flex-1 truncate">{title()}</span>
        <span class="tabular-nums text-success">+{props.turn.additions}</span>
        <span class="tabular-nums text-danger">-{props.turn.deletions}</span>
      </button>
      <Show when={open()}>
        <For each={props.turn.files}>
          {(file) => (
            <button
              type="button"
              class="flex items-center gap-2 rounded-md py-0.5 pl-5 pr-1 text-left hover:bg-panel-2"
              title={file.path}
              onClick={() => void openChange(file, props.workspace)}
              onContextMenu={(event) => {
                event.preventDefault();
                linkOpenerSeam.get().showFileLinkMenu(absolutePath(file.path, props.workspace), event.clientX, event.clientY);
              }}
            >
              <span class="min-w-0 flex-1 truncate font-mono text-[11px]">{file.path}</span>
              <span class="tabular-nums text-success">+{file.additions}</span>
              <span class="tabular-nums text-danger">−{file.deletions}</span>
            </button>
          )}
        </For>
      </Show>
    </div>
  );
}

export function ChangesPanel(props: { store: SessionRuntimeStore }): JSX.Element {
  const turns = () => [...sessionChanges(props.store)].reverse();
  const workspace = () => {
    const value = props.store.meta()?.workspace;
    return typeof value === "string" && value ? value : null;
  };
  return (
    <div class="flex flex-col gap-1 text-xs" data-testid="changes-panel">
      <div class="px-1 py-0.5 font-medium">{translate("session.dock.changesTitle")}</div>
      <For each={turns()}>{(turn) => <Turn turn={turn} workspace={workspace()} />}</For>
    </div>
  );
}
