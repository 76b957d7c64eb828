import { describe, expect, it } from "vitest";
import { appsFetch } from "../../../src/apps/api/request";
import { fetchWhoami } from "../../../src/apps/api";
import { createFavorites, LEGACY_FAVORITES_KEY, LEGACY_OWNER_KEY, RECORD_KEY_PREFIX, type FavoritesDeps } from "../../../src/apps/favorites";
import { until } from "../../support/manualClock";
import { useFakeDaemon } from "../support/fakeDaemon";

const { fakes, daemonLog } = useFakeDaemon();
const MARKET = "https://market.test";

/** Local storage of one device; every window on it hears the others' writes a moment later, as
 * storage events arrive. `full` makes writes fail the way a full storage does. */
function deviceStorage() {
  const map = new Map<string, string>();
  const listeners = new Set<(key: string) => void>();
  const device = { map, full: false };
  function window() {
    let own: ((key: string) => void) | null = null;
    return {
      getItem: (key: string) => map.get(key) ?? null,
      setItem(key: string, value: string) {
        if (device.full) throw new DOMException("quota", "QuotaExceededError");
        map.set(key, value);
        for (const listener of listeners) if (listener !== own) setTimeout(() => listener(key), 0);
      },
      subscribe(listener: (key: string | null) => void) {
        own = listener;
        listeners.add(listener);
        return () => listeners.delete(listener);
      },
    };
  }
  return Object.assign(device, { window });
}

function openWindow(device: ReturnType<typeof deviceStorage>, toasts: string[] = []) {
  const storage = device.window();
  const deps: FavoritesDeps = {
    storage: () => storage,
    request: (body) => appsFetch("/ext/market/favorites", body ? { json: body } : {}),
    onStorageChange: (listener) => storage.subscribe(listener),
    whoami: fetchWhoami,
    marketplaceBase: () => MARKET,
    toast: (text) => toasts.push(text),
  };
  return createFavorites(deps);
}

const signIn = (marketplaceUserId: string) => fakes().control("daemon", "market", { whoami: { loggedIn: true, marketplaceUserId } });
const favouriteRequests = async () => (await daemonLog()).filter((request) => request.path === "/ext/market/favorites");
const posted = async (): Promise<Array<Array<{ clientId: string; sequence: number; operation: { kind: string } }>>> =>
  (await favouriteRequests()).filter((request) => request.method === "POST").map((request) => (request.body as { commands: Array<{ clientId: string; sequence: number; operation: { kind: string } }> }).commands);

describe("favourites store", () => {
  it("keeps a toggle locally while the endpoint is missing, and uploads it once it answers", async () => {
    await signIn("u1");
    await fakes().control("daemon", "market", { favoritesMode: "404" });
    const device = deviceStorage();
    const toasts: string[] = [];
    const first = openWindow(device, toasts);
    await first.syncFavorites().catch(() => undefined);
    expect(first.toggleFavorite("notes")).toBe(true);
    await until(() => toasts.length > 0);
    expect(toasts).toEqual(["收藏已保留在本机，待同步：云收藏暂不可用，更改已保留在本机"]);
    expect(first.favoriteIds()).toEqual(["notes"]);
    expect(first.favoritesError()).toBe("云收藏暂不可用，更改已保留在本机");

    // A restart of the window keeps the pending change; the next synchronisation uploads it.
    await fakes().control("daemon", "market", { favoritesMode: null });
    const again = openWindow(device);
    await again.syncFavorites();
    expect(again.favoriteIds()).toEqual(["notes"]);
    expect(again.favoritesError()).toBe("");
    expect(again.store.record().pending).toEqual([]);
    const third = openWindow(deviceStorage());
    await third.syncFavorites();
    expect(third.favoriteIds()).toEqual(["notes"]);
  });

  it("flips what the last click asked for while an upload is under way", async () => {
    await signIn("u1");
    const toasts: string[] = [];
    const window = openWindow(deviceStorage(), toasts);
    await window.syncFavorites();
    await fakes().control("daemon", "script", { method: "POST", path: "/ext/market/favorites", delayMs: 200, status: 503, body: { ok: false, error: "离线" }, times: 2 });
    expect([window.toggleFavorite("notes"), window.isFavorite("notes"), window.toggleFavorite("notes"), window.isFavorite("notes")]).toEqual([true, true, false, false]);
    await window.store.idle();
    await until(() => toasts.length === 2);
    expect([window.isFavorite("notes"), window.store.record().pending.map((command) => command.operation)]).toEqual([
      false,
      [
        { kind: "set", id: "notes", favorite: true },
        { kind: "set", id: "notes", favorite: false },
      ],
    ]);
  });

  it("uploads 250 pending operations as 100, 100 and 50", async () => {
    await signIn("u1");
    const device = deviceStorage();
    const pending = Array.from({ length: 250 }, (_, i) => ({ clientId: "desktop-a", sequence: i + 1, operation: { kind: "set", id: `app${i}`, favorite: true } }));
    const state = { entries: Object.fromEntries(pending.map((command) => [command.operation.id, true])), order: [], category: "全部", clients: { "desktop-a": 250 } };
    device.map.set(`${RECORD_KEY_PREFIX}${MARKET}/u1`, JSON.stringify({ clientId: "desktop-a", sequence: 250, state, pending, imported: true }));
    const window = openWindow(device);
    await window.syncFavorites();
    expect((await posted()).map((commands) => commands.length)).toEqual([100, 100, 50]);
    expect(window.favoriteIds()).toHaveLength(250);
    expect(window.store.record().pending).toEqual([]);
  });

  it("merges two devices that changed favourites while offline", async () => {
    await signIn("u1");
    const [one, two] = [openWindow(deviceStorage()), openWindow(deviceStorage())];
    await Promise.all([one.syncFavorites(), two.syncFavorites()]);
    await fakes().control("daemon", "script", { method: "POST", path: "/ext/market/favorites", status: 503, body: { ok: false, error: "离线" }, times: 2 });
    await one.setFavorite("notes", true).catch(() => undefined);
    await two.setFavorite("demo.app", true).catch(() => undefined);
    await one.syncFavorites();
    await two.syncFavorites();
    await one.syncFavorites();
    expect(one.favoriteIds()).toEqual(["notes", "demo.app"]);
    expect(two.favoriteIds()).toEqual(["notes", "demo.app"]);
  });

  it("keeps every change of two windows on one scope, each under its own sequence", async () => {
    await signIn("u1");
    const device = deviceStorage();
    const [left, right] = [openWindow(device), openWindow(device)];
    await left.syncFavorites();
    await right.syncFavorites();
    const ids = Array.from({ length: 20 }, (_, i) => `app${i}`);
    // In alternation, without waiting for the other window to have heard the last write.
    await Promise.all(ids.map((id, i) => (i % 2 ? right : left).setFavorite(id, true)));
    const pairs = (await posted()).flat().filter((command) => command.operation.kind === "set").map((command) => `${command.clientId}#${command.sequence}`);
    await until(() => left.favoriteIds().length === 20 && right.favoriteIds().length === 20);
    expect(new Set(pairs).size).toBe(20);
    await left.syncFavorites();
    expect(new Set(left.favoriteIds())).toEqual(new Set(ids));
    expect(new Set(right.favoriteIds())).toEqual(new Set(ids));
  });

  it("refuses an answer for another account, and a record storage will not keep", async () => {
    await signIn("u1");
    const device = deviceStorage();
    const window = openWindow(device);
    await window.syncFavorites();
    await fakes().control("daemon", "script", { method: "POST", path: "/ext/market/favorites", body: { ok: true, userId: "u2", state: { entries: {}, order: [], category: "全部", clients: {} } }, times: 1 });
    await expect(window.setFavorite("notes", true)).rejects.toThrow("登录账号已变化，请重新打开收藏");
    expect(window.isFavorite("notes")).toBe(true);
    device.full = true;
    await expect(window.setFavorite("demo.app", true)).rejects.toThrow("无法保存收藏，请检查本机存储空间");
    expect(window.isFavorite("demo.app")).toBe(false);
    await expect(window.setFavorite("../x", true)).rejects.toThrow("应用ID无效");
  });

  it("imports the list kept before accounts into the first account only", async () => {
    const device = deviceStorage();
    device.map.set(LEGACY_FAVORITES_KEY, JSON.stringify(["notes", "../bad", "demo.app"]));
    const window = openWindow(device);
    await fakes().control("daemon", "market", { whoami: { loggedIn: false, marketplaceUserId: null } });
    await expect(window.syncFavorites()).rejects.toThrow("登录后可同步收藏应用");
    expect(window.favoriteIds()).toEqual(["notes", "demo.app"]);
    expect(window.toggleFavorite("extra")).toBe(true);
    await signIn("u1");
    await window.syncFavorites();
    expect(window.favoriteIds()).toEqual(["notes", "demo.app", "extra"]);
    expect(device.map.get(LEGACY_OWNER_KEY)).toBe(`${MARKET}/u1`);
    await signIn("u2");
    await window.syncFavorites();
    expect(window.favoriteIds()).toEqual([]);
    expect(device.map.has(`${RECORD_KEY_PREFIX}${MARKET}/u2`)).toBe(true);
    expect(JSON.parse(device.map.get(`${RECORD_KEY_PREFIX}${MARKET}/u2`)!).imported).toBe(true);
    await fakes().control("daemon", "market", { whoamiFails: true });
    await expect(window.syncFavorites()).rejects.toThrow("暂时无法确认登录账号，请重试");
  });
});
