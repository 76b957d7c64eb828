// What the app pane shows with no active tab: the market's most downloaded apps and the user's
// own apps to reopen.
import { createSignal, For, Show, type JSX } from "solid-js";
import { Dynamic } from "solid-js/web";
import type { InstalledApp, MarketItem } from "../../apps";
import { translate } from "../../foundation/i18n";
import { appTileIconSeam } from "../seams";

export const HOME_RECENT_LIMIT = 10;

export interface AppHomeProps {
  marketTop: MarketItem[];
  /** The apps to reopen (the blank menu's list). */
  candidates: InstalledApp[];
  /** The installed record of a market app, for its tile's icon. */
  installedApp(appId: string): InstalledApp | undefined;
  onOpenMarketItem(item: MarketItem): void;
  onReopen(appId: string): void;
}

const openAppsPage = (detail: Record<string, unknown> = {}) => window.dispatchEvent(new CustomEvent("zuvi:open-apps", { detail }));

export function AppHome(props: AppHomeProps): JSX.Element {
  const [expanded, setExpanded] = createSignal(false);
  const shown = () => (expanded() ? props.candidates : props.candidates.slice(0, HOME_RECENT_LIMIT));
  return (
    <div class="zuvi-app-home" data-testid="app-home">
      <section class="zuvi-app-home-section">
        <header class="zuvi-app-home-heading">
          <h2>{translate("appPane.home.popular")}</h2>
          <button type="button" class="zuvi-app-home-link" onClick={() => openAppsPage()}>
            {translate("appPane.home.more")}
          </button>
        </header>
        <Show when={props.marketTop.length > 0} fallback={<p class="zuvi-app-home-empty">{translate("appPane.home.marketEmpty")}</p>}>
          <div class="zuvi-app-home-grid">
            <For each={props.marketTop}>
              {(item) => (
                <button type="button" class="zuvi-app-home-card" onClick={() => props.onOpenMarketItem(item)}>
                  <span class="zuvi-app-home-card-icon" aria-hidden="true">
                    <Dynamic component={appTileIconSeam.get()} plugin={props.installedApp(item.id)} iconUrl={item.iconUrl} />
                  </span>
                  <span class="zuvi-app-home-card-name">{item.name}</span>
                  <Show when={item.description}>
                    <span class="zuvi-app-home-card-text">{item.description}</span>
                  </Show>
                </button>
              )}
            </For>
          </div>
        </Show>
      </section>
      <section class="zuvi-app-home-section">
        <header class="zuvi-app-home-heading">
          <h2>{translate("appPane.home.recent")}</h2>
        </header>
        <Show
          when={props.candidates.length > 0}
          fallback={
            <p class="zuvi-app-home-empty">
              {translate("appPane.home.noAppsBefore")}
              <button type="button" class="zuvi-app-home-link" onClick={() => openAppsPage()}>
                {translate("appPane.home.market")}
              </button>
              {translate("appPane.home.noAppsAfter")}
            </p>
          }
        >
          <div class="zuvi-app-home-grid">
            <For each={shown()}>
              {(app) => (
                <button type="button" class="zuvi-app-home-card" title={app.manifest.id} onClick={() => props.onReopen(app.manifest.id)}>
                  <span class="zuvi-app-home-card-icon" aria-hidden="true">
                    {[...(app.manifest.name || app.manifest.id)][0]}
                  </span>
                  <span class="zuvi-app-home-card-name">{app.manifest.name || app.manifest.id}</span>
                </button>
              )}
            </For>
          </div>
          <Show when={props.candidates.length > HOME_RECENT_LIMIT}>
            <button type="button" class="zuvi-app-home-link" onClick={() => setExpanded((value) => !value)}>
              {translate(expanded() ? "appPane.home.collapse" : "appPane.home.expand")}
            </button>
          </Show>
        </Show>
      </section>
    </div>
  );
}
