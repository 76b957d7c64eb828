// What the extension, MCP and skill sections share: an engine list that loads, shows its error
// with a retry and reloads; a folder button; the restart note an answer may carry; and switching
// one item at a time, shown at once and put back when the engine refuses.
import FolderOpen from "lucide-solid/icons/folder-open";
import RefreshCw from "lucide-solid/icons/refresh-cw";
import { createSignal, Match, Switch as Choose, type Accessor, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n/translate";
import { showToast } from "../../foundation/ui";
import { openFolder } from "./openFolder";
import { ErrorRow, LoadingRow, SettingsButton } from "./widgets";

export const errorText = (error: unknown): string => (error instanceof Error ? error.message : String(error));

/** Says the change applies after a session restart when the engine's answer says so. */
export function noteRestart(answer: unknown): void {
  if ((answer as { requiresRestart?: unknown } | null)?.requiresRestart === true) showToast(translate("settings.requiresRestart"), "info");
}

export interface EngineList<T> {
  state: Accessor<"loading" | "ready" | "error">;
  items: Accessor<T[]>;
  setItems: (items: T[]) => void;
  error: Accessor<string>;
  reload: () => Promise<void>;
}

export function createEngineList<T>(load: () => Promise<T[]>): EngineList<T> {
  const [state, setState] = createSignal<"loading" | "ready" | "error">("loading");
  const [items, setItems] = createSignal<T[]>([]);
  const [error, setError] = createSignal("");
  let generation = 0;
  const reload = async () => {
    const mine = ++generation;
    setState("loading");
    try {
      const loaded = await load();
      if (mine !== generation) return;
      setItems(() => loaded);
      setState("ready");
    } catch (failure) {
      if (mine !== generation) return;
      setError(errorText(failure));
      setState("error");
    }
  };
  void reload();
  return { state, items, setItems: (next) => setItems(() => next), error, reload };
}

/** The loading row, the error row, or the list. */
export function EngineListBody<T>(props: { list: EngineList<T>; children: JSX.Element }): JSX.Element {
  return (
    <Choose fallback={props.children}>
      <Match when={props.list.state() === "loading"}>
        <LoadingRow />
      </Match>
      <Match when={props.list.state() === "error"}>
        <ErrorRow message={`${translate("settings.loadFailed")}：${props.list.error()}`} onRetry={() => void props.list.reload()} />
      </Match>
    </Choose>
  );
}

export function FolderButton(props: { path: string }): JSX.Element {
  return (
    <SettingsButton title={props.path} aria-label={translate("settings.openFolder")} data-open-folder={props.path} onClick={() => void openFolder(props.path)}>
      <FolderOpen size={14} aria-hidden="true" />
    </SettingsButton>
  );
}

export function RefreshButton(props: { onClick: () => void }): JSX.Element {
  return (
    <SettingsButton title={translate("settings.refresh")} aria-label={translate("settings.refresh")} data-refresh="" onClick={() => props.onClick()}>
      <RefreshCw size={14} aria-hidden="true" />
    </SettingsButton>
  );
}

/** Switches items by name, one at a time: the list shows the new value at once and gets the old one
 * back when the engine refuses. */
export function createToggler<T extends { name: string; enabled: boolean }>(list: EngineList<T>, save: (name: string, enabled: boolean) => Promise<unknown>) {
  const [busy, setBusy] = createSignal<string | null>(null);
  const put = (name: string, enabled: boolean) => list.setItems(list.items().map((item) => (item.name === name ? { ...item, enabled } : item)));
  const toggle = async (name: string, enabled: boolean) => {
    if (busy() !== null) return;
    setBusy(name);
    put(name, enabled);
    try {
      noteRestart(await save(name, enabled));
    } catch (failure) {
      put(name, !enabled);
      showToast(translate("settings.saveFailed", { error: errorText(failure) }), "error");
    } finally {
      setBusy(null);
    }
  };
  return { busy, toggle };
}
