// The page's side bar: the brand, the four tabs (mine with its update count), the earnings entry
// and the way back to the agent.
import { For, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { marketplaceAppUpdateCount } from "../updates";
import { APPS_TABS, TAB_GLYPHS, type AppsTab } from "./pageRules";

export function AppsSidebar(props: { tab: AppsTab; earnings: boolean; onTab(tab: AppsTab): void; onEarnings(): void }): JSX.Element {
  const item = (active: boolean) => `flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm ${active ? "bg-panel-2 text-fg" : "text-muted hover:bg-panel-2 hover:text-fg"}`;
  return (
    <nav class="flex w-52 shrink-0 flex-col gap-1 border-r border-border bg-canvas p-3" data-apps-sidebar>
      <div class="mb-3 flex items-center gap-2 px-1">
        <img src="/favicon.svg" alt="" class="h-7 w-7" />
        <div class="min-w-0">
          <div class="text-sm font-medium">{translate("apps.brand")}</div>
          <div class="truncate text-[11px] text-muted">{translate("apps.brandSub")}</div>
        </div>
      </div>
      <For each={APPS_TABS}>
        {(tab) => (
          <button type="button" class={item(!props.earnings && props.tab === tab)} data-apps-tab={tab} onClick={() => props.onTab(tab)}>
            <span class="w-4 text-center">{TAB_GLYPHS[tab]}</span>
            <span class="flex-1">{translate(`apps.tab.${tab}`)}</span>
            <Show when={tab === "mine" && marketplaceAppUpdateCount() > 0}>
              <span class="rounded-full bg-accent px-1.5 text-[11px] text-white">{marketplaceAppUpdateCount()}</span>
            </Show>
          </button>
        )}
      </For>
      <button type="button" class={item(props.earnings)} data-apps-earnings onClick={() => props.onEarnings()}>
        <span class="w-4 text-center">¥</span>
        <span class="flex-1">{translate("apps.earnings.nav")}</span>
      </button>
      <button type="button" class="mt-auto rounded-md px-2 py-1.5 text-left text-sm text-muted hover:bg-panel-2 hover:text-fg" data-apps-back onClick={() => window.dispatchEvent(new CustomEvent("zuvi:return-to-agent-content"))}>
        ← {translate("apps.back")}
      </button>
    </nav>
  );
}
