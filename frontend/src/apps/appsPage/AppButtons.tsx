// The buttons of an app on its card and in its details: edit on the published tab, install when it
// is not here, else update, open and uninstall; all of them read "busy" while the app's action runs.
import { Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import type { MarketItem } from "../api/market";
import type { PageActions } from "./pageActions";
import type { AppsTab } from "./pageRules";

export interface CardState {
  installed: boolean;
  hasUpdate: boolean;
  openable: boolean;
}

const buttonClass = "rounded-md border border-border px-2.5 py-1 text-xs hover:bg-panel-2 disabled:cursor-not-allowed disabled:opacity-60";

export function AppButtons(props: { item: MarketItem; tab: AppsTab | "search"; state: CardState; actions: PageActions; onEdit(): void }): JSX.Element {
  const busy = () => props.actions.isBusy(props.item.id);
  const label = (key: string) => (busy() ? translate("apps.action.busy") : translate(key));
  const button = (key: string, run: () => void, extra = "") => (
    <button type="button" class={`${buttonClass} ${extra}`} disabled={busy()} data-app-action={key.split(".").pop()} onClick={run}>
      {label(key)}
    </button>
  );
  return (
    <Show when={props.tab !== "published"} fallback={button("apps.action.edit", () => props.onEdit())}>
      <Show when={props.state.installed} fallback={button("apps.action.install", () => void props.actions.install(props.item), "border-accent text-accent")}>
        <Show when={props.state.hasUpdate}>{button("apps.action.update", () => void props.actions.install(props.item), "border-accent text-accent")}</Show>
        <Show when={props.state.openable}>{button("apps.action.open", () => void props.actions.open(props.item.id))}</Show>
        {button("apps.action.uninstall", () => void props.actions.uninstall(props.item.id), "text-danger")}
      </Show>
    </Show>
  );
}
