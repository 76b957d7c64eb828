// The favourites panel, mounted once over the workspace: a dialog of the account's favourite apps
// with search, category chips and drag ordering, the app context menu (also for menus asked for
// elsewhere through "zuvi:app-actions"), and the daemon's app-link requests.
import { createMemo, createSignal, For, onCleanup, onMount, Show, type JSX } from "solid-js";
import { ModalDialog } from "../../foundation/ui/ModalDialog";
import { showToast } from "../../foundation/ui/toast";
import { favoriteCategory, favoriteIds, favoritesError, moveFavorite, setFavoriteCategory, syncFavorites } from "../favorites/favorites";
import { AppTileIcon } from "../marketImages/AppTileIcon";
import { createAppActionsLayer } from "./AppActionsLayer";
import { catalogueEntry, fillAppCatalog, installedRecord, refreshAppCatalog } from "./catalogue";
import { listenForDesktopLinkRequests } from "./desktopLinkRequests";
import { FAVORITE_CATEGORIES, matchesFavoriteFilter } from "./favoriteCategories";
import { openAppById } from "./opening";
import { createTilePointer } from "./tilePointer";
import "./favoritesPanel.css";

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));
const toastFailure = (error: unknown) => showToast(messageOf(error), "error");
const nextFrame = (run: () => void) => requestAnimationFrame(() => run());

export function FavoritesPanel(): JSX.Element {
  const [open, setOpen] = createSignal(false);
  const [loading, setLoading] = createSignal(false);
  const [loaded, setLoaded] = createSignal(false);
  const [loadError, setLoadError] = createSignal("");
  const [search, setSearch] = createSignal("");
  const [sorting, setSorting] = createSignal(false);
  const [dragging, setDragging] = createSignal<string | null>(null);
  let returnFocus: Element | null = null;
  let content: HTMLDivElement | undefined;
  let searchField: HTMLInputElement | undefined;

  const actions = createAppActionsLayer({ closePanel: () => close() });
  const pointer = createTilePointer({
    sortMode: sorting,
    enterSortMode: () => setSorting(true),
    setDragging,
    openMenu: (id, x, y) => void actions.openMenu(id, x, y),
    closeMenu: () => actions.closeMenu(),
    moveBefore: (id, beforeId) => void moveFavorite(id, beforeId).catch(toastFailure),
    open: (id) => {
      close();
      void openAppById(id).catch(toastFailure);
    },
  });

  async function load(): Promise<void> {
    setLoadError("");
    setLoading(true);
    try {
      const [synced, refreshed] = await Promise.allSettled([syncFavorites(), refreshAppCatalog()]);
      await fillAppCatalog(favoriteIds()).catch(() => undefined);
      const failure = [synced, refreshed].find((outcome) => outcome.status === "rejected");
      if (failure) setLoadError(messageOf(failure.reason));
    } finally {
      setLoading(false);
      setLoaded(true);
    }
  }

  function show(): void {
    if (open()) return void load();
    returnFocus = document.activeElement;
    setOpen(true);
    void load();
    nextFrame(() => searchField?.focus());
  }

  function close(): void {
    if (!open()) return;
    actions.closeMenu();
    setSorting(false);
    pointer.reset();
    setOpen(false);
    const target = returnFocus;
    returnFocus = null;
    if (target instanceof HTMLElement && target.isConnected) target.focus({ preventScroll: true });
  }

  // The dialog's own Escape and backdrop: a menu or a layer over the panel closes first.
  const closeFromDialog = () => {
    if (!actions.menuOpen() && !actions.layerOpen()) close();
  };

  const listed = createMemo(() => {
    const category = favoriteCategory();
    return favoriteIds()
      .map(catalogueEntry)
      .filter((entry) => matchesFavoriteFilter(entry, search(), category));
  });
  const errorText = () => loadError() || favoritesError();

  function cycleFocus(event: KeyboardEvent): void {
    if (event.key !== "Tab" || !content) return;
    const stops = [...content.querySelectorAll<HTMLElement>("button:not([disabled]), input:not([disabled])")];
    if (stops.length === 0) return;
    const at = stops.indexOf(document.activeElement as HTMLElement);
    const next = event.shiftKey ? (at <= 0 ? stops.length - 1 : at - 1) : at === -1 || at === stops.length - 1 ? 0 : at + 1;
    event.preventDefault();
    stops[next]!.focus();
  }

  const tileAt = (x: number, y: number) => document.elementFromPoint(x, y)?.closest<HTMLElement>("[data-favorite-id]")?.dataset.favoriteId ?? null;

  onMount(() => {
    const onOpen = () => show();
    const onActions = (event: Event) => {
      const detail = (event as CustomEvent).detail as { id?: unknown; x?: unknown; y?: unknown; href?: unknown } | null;
      if (!detail || typeof detail.id !== "string") return;
      const x = typeof detail.x === "number" ? detail.x : 0;
      const y = typeof detail.y === "number" ? detail.y : 0;
      void actions.openMenu(detail.id, x, y, typeof detail.href === "string" ? detail.href : undefined);
    };
    const onFocus = () => {
      if (open()) void load();
    };
    // A press that ends outside the list still ends.
    const onRelease = () => pointer.up(null);
    window.addEventListener("zuvi:open-favorites", onOpen);
    window.addEventListener("zuvi:app-actions", onActions);
    window.addEventListener("focus", onFocus);
    window.addEventListener("pointerup", onRelease);
    const stopLinks = listenForDesktopLinkRequests();
    onCleanup(() => {
      window.removeEventListener("zuvi:open-favorites", onOpen);
      window.removeEventListener("zuvi:app-actions", onActions);
      window.removeEventListener("focus", onFocus);
      window.removeEventListener("pointerup", onRelease);
      stopLinks();
      pointer.reset();
    });
  });

  return (
    <>
      <Show when={open()}>
        <ModalDialog label="收藏应用" onClose={closeFromDialog} widthClass="w-[min(640px,calc(100vw-48px))]">
          <div ref={content} class="zuvi-favorites" onKeyDown={cycleFocus}>
            <header class="zuvi-favorites-header">
              <h2 class="text-sm font-semibold">收藏应用</h2>
              <button type="button" class="zuvi-favorites-close" aria-label="关闭收藏" title="关闭收藏" onClick={() => close()}>
                ×
              </button>
            </header>
            <input
              ref={searchField}
              type="search"
              class="zuvi-favorites-search"
              aria-label="搜索收藏应用"
              placeholder="搜索收藏应用"
              value={search()}
              onInput={(event) => setSearch(event.currentTarget.value)}
            />
            <div class="zuvi-favorites-toolbar">
              <div class="zuvi-favorites-chips" role="group" aria-label="分类">
                <For each={FAVORITE_CATEGORIES}>
                  {(category) => (
                    <button
                      type="button"
                      class="zuvi-favorites-chip"
                      aria-pressed={favoriteCategory() === category.name}
                      onClick={() => void setFavoriteCategory(category.name).catch(toastFailure)}
                    >
                      {category.name}
                    </button>
                  )}
                </For>
              </div>
              <button type="button" class="zuvi-favorites-chip" aria-pressed={sorting()} onClick={() => setSorting((value) => !value)}>
                {sorting() ? "完成排序" : "编辑排序"}
              </button>
            </div>
            <Show when={errorText()}>
              <div class="zuvi-favorites-error" role="alert">
                <span class="min-w-0 flex-1">{errorText()}</span>
                <button type="button" class="zuvi-favorites-chip" disabled={loading()} onClick={() => void load()}>
                  重试同步
                </button>
              </div>
            </Show>
            <Show
              when={loaded()}
              fallback={<p class="zuvi-favorites-empty">正在读取收藏…</p>}
            >
              <Show
                when={listed().length > 0}
                fallback={<p class="zuvi-favorites-empty">{search().trim() ? "没有匹配的应用" : "在应用菜单中收藏常用应用，即可从这里打开"}</p>}
              >
                <div
                  class="zuvi-favorites-grid"
                  classList={{ "zuvi-favorites-grid--sorting": sorting() }}
                  onPointerMove={(event) => pointer.move(event.clientX, event.clientY)}
                  onPointerUp={(event) => {
                    event.stopPropagation();
                    pointer.up(tileAt(event.clientX, event.clientY));
                  }}
                >
                  <For each={listed()}>
                    {(entry) => (
                      <button
                        type="button"
                        class="zuvi-favorites-tile"
                        classList={{ "zuvi-favorites-tile--dragging": dragging() === entry.id }}
                        data-favorite-id={entry.id}
                        title={entry.description || entry.name}
                        draggable={false}
                        onDragStart={(event) => event.preventDefault()}
                        onPointerDown={(event) => {
                          if (event.button === 0) pointer.down(entry.id, event.clientX, event.clientY);
                        }}
                        onClick={() => pointer.click(entry.id)}
                        onContextMenu={(event) => {
                          event.preventDefault();
                          void actions.openMenu(entry.id, event.clientX, event.clientY);
                        }}
                      >
                        <span class="zuvi-favorites-tile-icon" aria-hidden="true">
                          <AppTileIcon plugin={installedRecord(entry.id) ?? null} iconUrl={entry.iconUrl ?? null} installed={entry.installed} />
                        </span>
                        <span class="zuvi-favorites-tile-name">{entry.name}</span>
                        <Show when={!entry.installed}>
                          <span class="zuvi-favorites-badge">未安装</span>
                        </Show>
                      </button>
                    )}
                  </For>
                </div>
              </Show>
            </Show>
            <footer class="zuvi-favorites-footer">账号云端同步 · 右键或长按管理应用 · 长按后拖动排序</footer>
          </div>
        </ModalDialog>
      </Show>
      {actions.view()}
    </>
  );
}
