// The apps page: the marketplace and the app manager of the workspace. The route names the tab
// and, in its query, the app whose details show; the edit and earnings views are the page's own.
import { useNavigate, useParams, useSearchParams } from "@solidjs/router";
import { createEffect, createMemo, createSignal, For, Match, on, onCleanup, onMount, Show, Switch, type JSX } from "solid-js";
import { WorkbenchPage } from "../../conversation/sessionPage/WorkbenchPage";
import { subscribeDaemonEvents, isValidPluginId } from "../../foundation/daemon";
import { translate } from "../../foundation/i18n";
import { ConfirmDialog, showToast } from "../../foundation/ui";
import { buildAppsPath } from "../../workspace/routes/paths";
import { searchApplications, type MarketItem } from "../api/market";
import { isFavorite, setFavorite } from "../favorites/favorites";
import { hasUserInterface } from "../favorites/usage";
import { invalidateMarketImages } from "../marketImages";
import { marketplaceAppUpdateById, marketplaceAppUpdateCount } from "../updates";
import { AppCard } from "./AppCard";
import type { CardState } from "./AppButtons";
import { AppContextMenu, type MenuEntry } from "./AppContextMenu";
import { AppDetailRoute } from "./AppDetail";
import { AppEdit } from "./AppEdit";
import { AppsSidebar } from "./AppsSidebar";
import { invalidateCovers } from "./coverCache";
import { EarningsView } from "./EarningsView";
import { createLatestSearch } from "./latestSearch";
import { createPageActions } from "./pageActions";
import { createPageLists } from "./pageLists";
import { allList, DEFAULT_SORT, leaderboardDownloads, leaderboardList, mineList, publishedList, tabOf, viewOfQuery, type AppsTab, type AppsView, type SortValue } from "./pageRules";
import { SearchBar } from "./SearchBar";
import { SortSelector } from "./SortSelector";
import "./appsPage.css";

export const CLOCK_PERIOD_MS = 60_000;

export default function AppsPage(): JSX.Element {
  const params = useParams();
  const [query] = useSearchParams();
  const navigate = useNavigate();
  const tab = createMemo(() => tabOf(params.tab));
  const queryApp = () => (typeof query.app === "string" ? query.app : undefined);

  const [sort, setSort] = createSignal<SortValue>(DEFAULT_SORT);
  const lists = createPageLists(sort);
  const actions = createPageActions(lists);
  const search = createLatestSearch((text, options) => searchApplications(text, options));
  const [searchText, setSearchText] = createSignal("");
  const [view, setView] = createSignal<AppsView>({ kind: "grid" });
  const [menu, setMenu] = createSignal<{ x: number; y: number; entries: MenuEntry[] } | null>(null);
  const [unpublishing, setUnpublishing] = createSignal<MarketItem | null>(null);
  const [coverRevision, setCoverRevision] = createSignal(0);
  const [now, setNow] = createSignal(Date.now());

  createEffect(on(queryApp, (appId) => setView(viewOfQuery(appId))));

  onMount(() => {
    void lists.reload();
    const clock = setInterval(() => setNow(Date.now()), CLOCK_PERIOD_MS);
    const stopEvents = subscribeDaemonEvents((event) => {
      if (event.type !== "market.assets.changed" || !isValidPluginId(event.pluginId)) return;
      imagesChanged(event.pluginId);
    });
    const onBack = () => (view().kind !== "grid" ? toGrid() : window.dispatchEvent(new CustomEvent("zuvi:return-to-agent-content")));
    window.addEventListener("zuvi:apps-back", onBack);
    onCleanup(() => {
      clearInterval(clock);
      stopEvents();
      window.removeEventListener("zuvi:apps-back", onBack);
    });
  });

  function imagesChanged(id: string): void {
    invalidateMarketImages(id);
    invalidateCovers(id);
    setCoverRevision((n) => n + 1);
    void lists.reload();
  }

  const tabPath = (which: AppsTab, extra: { appId?: string; section?: string } = {}) => buildAppsPath({ tab: which === "leaderboard" ? undefined : which, ...extra });

  function chooseTab(which: AppsTab): void {
    search.clear();
    setSearchText("");
    setView({ kind: "grid" });
    navigate(tabPath(which), { replace: true });
  }

  function toGrid(): void {
    setView({ kind: "grid" });
    if (queryApp() !== undefined) navigate(tabPath(tab()));
  }

  const openDetail = (id: string) => navigate(tabPath(tab(), { appId: id }));
  const openEdit = (id: string) => setView({ kind: "edit", id });
  const openItem = (id: string) => (tab() === "published" ? openEdit(id) : openDetail(id));

  const installedIds = createMemo(() => new Map(lists.installed().map((app) => [app.manifest?.id, app])));
  function stateOf(id: string): CardState {
    const app = installedIds().get(id);
    return {
      installed: app !== undefined,
      hasUpdate: marketplaceAppUpdateById(id) !== undefined,
      openable: app !== undefined && hasUserInterface(app) && app.status !== "foreground",
    };
  }

  const items = createMemo<MarketItem[]>(() => {
    switch (tab()) {
      case "leaderboard":
        return leaderboardList(lists.leaderboard(), lists.market());
      case "all":
        return allList(lists.all());
      case "mine":
        return mineList(lists.installed(), lists.market());
      default:
        return publishedList(lists.published());
    }
  });

  function menuEntries(item: MarketItem): MenuEntry[] {
    const state = stateOf(item.id);
    const favourite = isFavorite(item.id);
    const entries: MenuEntry[] = [
      {
        label: favourite ? "取消收藏" : "收藏应用",
        run: () => void Promise.resolve(setFavorite(item.id, !favourite)).catch((error) => showToast(error instanceof Error ? error.message : String(error), "error")),
      },
    ];
    const open = () => void actions.open(item.id);
    const detail = { label: translate("apps.action.detail"), run: () => openDetail(item.id) };
    if (tab() === "published") {
      if (state.openable) entries.push({ label: translate("apps.action.open"), run: open });
      entries.push({ label: translate("apps.action.edit"), run: () => openEdit(item.id) }, detail, { label: "", separator: true });
      entries.push({ label: translate("apps.action.unpublish"), danger: true, run: () => setUnpublishing(item) });
    } else if (state.installed) {
      const offer = marketplaceAppUpdateById(item.id);
      if (offer) entries.push({ label: translate("apps.mine.updateTo", { version: offer.latestVersion }), run: () => void actions.update(item.id) });
      if (state.openable) entries.push({ label: translate("apps.action.open"), run: open });
      entries.push(detail, { label: translate("apps.action.uninstall"), danger: true, run: () => void actions.uninstall(item.id) });
    } else {
      entries.push({ label: translate("apps.action.install"), run: () => void actions.install(item) }, detail);
    }
    return entries;
  }

  async function confirmUnpublish(item: MarketItem): Promise<void> {
    if (await actions.unpublish(item.id)) toGrid();
  }

  const headerTitle = () => (tab() === "published" ? translate("apps.published.count", { count: items().length }) : translate(`apps.tab.${tab()}`));
  const headerDesc = () => {
    switch (tab()) {
      case "leaderboard":
        return translate("apps.leaderboard.desc");
      case "all":
        return translate("apps.all.desc");
      case "mine":
        return marketplaceAppUpdateCount() > 0
          ? translate("apps.mine.descUpdatable", { count: items().length, updates: marketplaceAppUpdateCount() })
          : translate("apps.mine.desc", { count: items().length });
      default:
        return translate("apps.published.desc");
    }
  };

  const grid = (shown: MarketItem[], cardTab: AppsTab | "search", ranked: boolean) => (
    <div class="grid grid-cols-6 gap-5" data-apps-grid={cardTab}>
      <For each={shown}>
        {(item, index) => (
          <AppCard
            item={item}
            tab={cardTab}
            rank={ranked ? index() + 1 : undefined}
            query={cardTab === "search" ? search.query() : ""}
            state={stateOf(item.id)}
            actions={actions}
            feedback={actions.feedback()[item.id]}
            coverRevision={coverRevision()}
            onOpen={() => (cardTab === "search" ? openDetail(item.id) : openItem(item.id))}
            onEdit={() => openEdit(item.id)}
            onMenu={(x, y) => setMenu({ x, y, entries: menuEntries(item) })}
          />
        )}
      </For>
    </div>
  );

  const findItem = (id: string) =>
    [...lists.published(), ...lists.all(), ...lists.market(), ...lists.leaderboard(), ...mineList(lists.installed(), [])].find((item) => item.id === id);

  return (
    // A workbench page, so the window knows a standalone page shows (the app pane and its frames
    // step aside).
    <WorkbenchPage title={translate("apps.brand")} hideHeader frameClass="zuvi-apps-workbench" contentClass="flex">
    <div class="flex h-full min-h-0 flex-1 bg-canvas text-fg" data-workspace-page="AppsPage">
      <AppsSidebar tab={tab()} earnings={view().kind === "earnings"} onTab={chooseTab} onEarnings={() => setView({ kind: "earnings" })} />
      <main class="flex min-h-0 min-w-0 flex-1 flex-col overflow-y-auto" data-apps-main>
        <Switch>
          <Match when={view().kind === "earnings"}>
            <EarningsView />
          </Match>
          <Match when={view().kind === "edit" && (view() as { id: string }).id} keyed>
            {(id) => (
              <AppEdit
                id={id}
                item={findItem(id)}
                actions={actions}
                onBack={() => setView({ kind: "grid" })}
                onChanged={() => imagesChanged(id)}
                onUnpublish={(item) => setUnpublishing(item)}
              />
            )}
          </Match>
          <Match when={view().kind === "detail" && (view() as { id: string }).id} keyed>
            {(id) => (
              <AppDetailRoute
                id={id}
                tab={tab()}
                reviews={query.section === "reviews"}
                installed={installedIds().get(id)}
                state={stateOf(id)}
                actions={actions}
                now={now()}
                onBack={toGrid}
              />
            )}
          </Match>
          <Match when={view().kind === "grid"}>
            <div class="flex flex-col gap-5 p-6">
              <header class="flex flex-wrap items-start justify-between gap-3">
                <div>
                  <h1 class="text-lg font-medium" data-apps-title>
                    {headerTitle()}
                  </h1>
                  <p class="text-xs text-muted">{headerDesc()}</p>
                  <Show when={tab() === "leaderboard" && lists.leaderboard().length > 0}>
                    <p class="text-xs text-muted">{translate("apps.leaderboard.stat", { count: leaderboardDownloads(lists.leaderboard()) })}</p>
                  </Show>
                </div>
                <div class="flex flex-wrap items-center gap-3">
                  <SearchBar
                    text={searchText()}
                    onText={setSearchText}
                    onSearch={(text) => void search.run(text)}
                    onClear={() => {
                      setSearchText("");
                      search.clear();
                    }}
                  />
                  <Show when={tab() === "all" && !search.query()}>
                    <SortSelector
                      value={sort()}
                      onChange={(value) => {
                        setSort(value);
                        void lists.reloadAll();
                      }}
                    />
                  </Show>
                  <Show when={tab() === "published"}>
                    <button type="button" disabled title={translate("apps.comingSoon")} class="rounded-md border border-border px-3 py-1 text-xs opacity-60">
                      {translate("apps.published.publishNew")}
                    </button>
                  </Show>
                </div>
              </header>
              <Show
                when={search.query()}
                fallback={
                  <Show when={items().length > 0} fallback={<p class="py-12 text-center text-sm text-muted" data-apps-empty>{lists.loading() ? translate("apps.loading") : translate(`apps.empty.${tab()}`)}</p>}>
                    {grid(items(), tab(), tab() === "leaderboard")}
                  </Show>
                }
              >
                <section class="flex flex-col gap-3" data-apps-search-results>
                  <h2 class="text-sm font-medium">{translate("apps.search.title")}</h2>
                  <Switch>
                    <Match when={search.state() === "loading"}>
                      <p class="text-xs text-muted">{translate("apps.search.loading")}</p>
                    </Match>
                    <Match when={search.state() === "error"}>
                      <p class="flex items-center gap-2 text-xs text-danger">
                        {translate("apps.search.failed")}
                        <button type="button" class="underline" onClick={() => void search.run(search.query())}>
                          {translate("apps.search.retry")}
                        </button>
                      </p>
                    </Match>
                    <Match when={search.state() === "ready"}>
                      <p class="text-xs text-muted" data-apps-result-note>
                        {translate("apps.search.resultNote", { count: search.results().length })}
                      </p>
                      {grid(search.results(), "search", false)}
                    </Match>
                  </Switch>
                </section>
              </Show>
              <p class="pt-4 text-center text-[11px] text-muted">{translate("apps.hint.footer")}</p>
            </div>
          </Match>
        </Switch>
      </main>
      <Show when={menu()}>{(open) => <AppContextMenu x={open().x} y={open().y} entries={open().entries} onClose={() => setMenu(null)} />}</Show>
      <Show when={unpublishing()}>
        {(item) => (
          <ConfirmDialog
            title={translate("apps.unpublish.title")}
            message={translate("apps.unpublish.desc", { name: item().name })}
            confirmLabel={translate("apps.unpublish.confirm")}
            onConfirm={() => void confirmUnpublish(item())}
            onClose={() => setUnpublishing(null)}
          />
        )}
      </Show>
    </div>
    </WorkbenchPage>
  );
}
