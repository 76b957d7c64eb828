// The window's favourite apps: the account connection (with the one-time import of the list kept
// before accounts were used) and what the pages call. Without a marketplace account only the
// legacy list works.
import { createSignal } from "solid-js";
import { marketplaceBaseUrl } from "../../foundation/bridge/runtime";
import { isValidPluginId } from "../../foundation/daemon";
import { showToast } from "../../foundation/ui/toast";
import { appsFetch } from "../api/request";
import { fetchWhoami, type Whoami } from "../api/market";
import { ALL_CATEGORY, favoriteOrder, MAX_IMPORT_IDS, own } from "./operations";
import { createFavoritesStore, type FavoritesStore, type FavoritesTransport } from "./store";

export const LEGACY_FAVORITES_KEY = "zuvi_app_favorites";
export const LEGACY_OWNER_KEY = "zuvi:app-favorites:legacy-owner";
const INVALID_ID = "应用ID无效";
const WHOAMI_FAILED = "暂时无法确认登录账号，请重试";
const SIGN_IN_TO_SYNC = "登录后可同步收藏应用";
const OWNER_NOT_SAVED = "无法保存收藏迁移记录";
export const KEPT_LOCALLY = "收藏已保留在本机，待同步：";

export interface FavoritesDeps extends FavoritesTransport {
  whoami(): Promise<Whoami | null>;
  marketplaceBase(): string;
  toast(text: string): void;
}

const browserStorage = () => (typeof localStorage === "undefined" ? null : localStorage);

export const desktopFavoritesDeps: FavoritesDeps = {
  storage: browserStorage,
  request: (body) => appsFetch("/ext/market/favorites", body ? { json: body } : {}),
  onStorageChange(listener) {
    if (typeof window === "undefined" || typeof window.addEventListener !== "function") return () => {};
    const handle = (event: StorageEvent) => listener(event.key);
    window.addEventListener("storage", handle);
    return () => window.removeEventListener("storage", handle);
  },
  whoami: fetchWhoami,
  marketplaceBase: marketplaceBaseUrl,
  toast: (text) => showToast(text, "warning"),
};

export function createFavorites(deps: FavoritesDeps) {
  const store: FavoritesStore = createFavoritesStore(deps);
  const [legacyVersion, setLegacyVersion] = createSignal(0);
  // Toggles still waiting behind earlier work (an upload under way): a second click must flip
  // what the first asked for, not the state before it.
  const [intended, setIntended] = createSignal<ReadonlyMap<string, boolean>>(new Map());
  const intend = (id: string, value: boolean | null) =>
    setIntended((map) => {
      const next = new Map(map);
      if (value === null) next.delete(id);
      else next.set(id, value);
      return next;
    });

  function legacyList(): string[] {
    legacyVersion();
    try {
      const list: unknown = JSON.parse(deps.storage()?.getItem(LEGACY_FAVORITES_KEY) ?? "[]");
      return Array.isArray(list) ? [...new Set(list.filter(isValidPluginId))] : [];
    } catch {
      return [];
    }
  }

  let connecting: Promise<void> | null = null;
  /** Connects to the signed-in marketplace account; callers at the same time share one attempt. */
  function connectAccount(): Promise<void> {
    connecting ??= (async () => {
      const who = await deps.whoami();
      if (!who) throw new Error(WHOAMI_FAILED);
      if (!who.loggedIn || !who.marketplaceUserId) {
        await store.connect("", "");
        throw new Error(SIGN_IN_TO_SYNC);
      }
      const scope = `${deps.marketplaceBase()}/${who.marketplaceUserId}`;
      await store.connect(scope, who.marketplaceUserId);
      await store.idle();
      if (store.record().imported) return;
      const storage = deps.storage();
      const owner = storage?.getItem(LEGACY_OWNER_KEY) ?? null;
      const ids = owner === null || owner === scope ? legacyList().slice(0, MAX_IMPORT_IDS) : [];
      if (owner === null) {
        try {
          storage?.setItem(LEGACY_OWNER_KEY, scope);
        } catch {
          // checked by the read-back
        }
        if (storage?.getItem(LEGACY_OWNER_KEY) !== scope) throw new Error(OWNER_NOT_SAVED);
      }
      try {
        await store.mutate({ kind: "import", ids });
      } catch (failure) {
        if (!store.record().imported) throw failure;
      }
    })().finally(() => {
      connecting = null;
    });
    return connecting;
  }

  const connected = () => store.scope() !== "" && store.userId() !== "";

  async function apply(operation: Parameters<FavoritesStore["mutate"]>[0]): Promise<void> {
    await connectAccount();
    await store.mutate(operation);
  }

  function favoriteIds(): string[] {
    return connected() ? favoriteOrder(store.state()) : legacyList();
  }

  return {
    store,
    async syncFavorites(): Promise<void> {
      await connectAccount();
      await store.sync();
    },
    favoriteIds,
    isFavorite: (id: string) => (connected() ? (intended().get(id) ?? own(store.state().entries, id) === true) : legacyList().includes(id)),
    async setFavorite(id: string, favorite: boolean): Promise<void> {
      if (!isValidPluginId(id)) throw new Error(INVALID_ID);
      await apply({ kind: "set", id, favorite });
    },
    /** Flips the app at once and answers its new value; a failed upload only warns. */
    toggleFavorite(id: string): boolean {
      if (!isValidPluginId(id)) throw new Error(INVALID_ID);
      if (connected()) {
        const next = !(intended().get(id) ?? own(store.state().entries, id) === true);
        intend(id, next);
        const settle = () => {
          if (intended().get(id) === next) intend(id, null);
        };
        // The change is applied and stored before its upload; only the upload's failure remains.
        void store
          .mutate({ kind: "set", id, favorite: next })
          .catch((failure) => deps.toast(KEPT_LOCALLY + (failure instanceof Error ? failure.message : String(failure))))
          .finally(settle);
        return next;
      }
      const list = legacyList();
      const next = !list.includes(id);
      const text = JSON.stringify(next ? [...list, id] : list.filter((other) => other !== id));
      try {
        deps.storage()?.setItem(LEGACY_FAVORITES_KEY, text);
      } catch {
        return !next; // storage refused: nothing changed
      }
      setLegacyVersion((value) => value + 1);
      return next;
    },
    moveFavorite: (id: string, beforeId: string | null) => apply({ kind: "move", id, before: beforeId }),
    setFavoriteCategory: (value: string) => apply({ kind: "category", value }),
    favoriteCategory: () => (connected() ? store.state().category : ALL_CATEGORY),
    favoritesError: () => store.error(),
  };
}

export type Favorites = ReturnType<typeof createFavorites>;

let windowFavorites: Favorites | null = null;
/** The window's one favourites store, made on first use. */
export function favorites(): Favorites {
  windowFavorites ??= createFavorites(desktopFavoritesDeps);
  return windowFavorites;
}

export const syncFavorites = () => favorites().syncFavorites();
export const favoriteIds = () => favorites().favoriteIds();
export const isFavorite = (id: string) => favorites().isFavorite(id);
export const setFavorite = (id: string, favorite: boolean) => favorites().setFavorite(id, favorite);
export const toggleFavorite = (id: string) => favorites().toggleFavorite(id);
export const moveFavorite = (id: string, beforeId: string | null) => favorites().moveFavorite(id, beforeId);
export const setFavoriteCategory = (value: string) => favorites().setFavoriteCategory(value);
export const favoriteCategory = () => favorites().favoriteCategory();
export const favoritesError = () => favorites().favoritesError();
