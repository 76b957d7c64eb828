import { describe, expect, it } from "vitest";
import {
  createMarketImageCache,
  marketAssetPath,
  type MarketImageEvent,
  type MarketImageFetchResult,
  type MarketImageHandle,
} from "../../../src/apps/marketImages";
import { createManualClock } from "../../support/manualClock";

/** Lets the cache's promise chains run (they await nothing outside the test). */
async function flushIo(): Promise<void> {
  for (let n = 0; n < 10; n += 1) await Promise.resolve();
}

const MiB = 1024 * 1024;

interface Pending {
  key: string;
  fresh: boolean;
  answer(result: Partial<MarketImageFetchResult> & { bytes?: number }): Promise<void>;
  fail(): Promise<void>;
}

/** The cache over an instrumented fetch whose answers the test gives one by one, with the
 * object URLs it made and revoked. */
function instrumentedCache(options = {}) {
  const clock = createManualClock();
  const pending: Pending[] = [];
  const fetched: Array<{ key: string; fresh: boolean }> = [];
  const made: string[] = [];
  const revoked: string[] = [];
  let inFlight = 0;
  let refreshesInFlight = 0;
  let maxInFlight = 0;
  let maxRefreshes = 0;
  const cache = createMarketImageCache(
    {
      fetch(key, { fresh }) {
        fetched.push({ key, fresh });
        inFlight += 1;
        if (fresh) refreshesInFlight += 1;
        maxInFlight = Math.max(maxInFlight, inFlight);
        maxRefreshes = Math.max(maxRefreshes, refreshesInFlight);
        return new Promise((resolve, reject) => {
          const settle = async (run: () => void) => {
            inFlight -= 1;
            if (fresh) refreshesInFlight -= 1;
            pending.splice(pending.indexOf(entry), 1);
            run();
            await flushIo();
          };
          const entry: Pending = {
            key,
            fresh,
            answer: ({ bytes = 10, etag = null, cache = null }) =>
              settle(() => resolve({ blob: new Blob([new Uint8Array(bytes)]), etag, cache })),
            fail: () => settle(() => reject(new Error("image unavailable (502)"))),
          };
          pending.push(entry);
        });
      },
      createUrl: () => {
        made.push(`blob:${made.length + 1}`);
        return made.at(-1)!;
      },
      revokeUrl: (url) => void revoked.push(url),
      now: clock.now,
    },
    options,
  );
  const answerAll = async (result: Partial<MarketImageFetchResult> & { bytes?: number } = {}) => {
    while (pending.length > 0) await pending[0]!.answer(result);
  };
  const events = (handle: MarketImageHandle) => {
    const seen: MarketImageEvent[] = [];
    handle.subscribe((event) => void seen.push(event));
    return seen;
  };
  return {
    cache,
    clock,
    pending,
    fetched,
    made,
    revoked,
    answerAll,
    events,
    limits: () => ({ maxInFlight, maxRefreshes }),
  };
}

const icon = (n: number, app = `app${n}`) => `/ext/market/asset/${app}/icon/0?w=256`;

/** Opens and loads `key` and waits for its answer; answers the open handle. */
async function loaded(t: ReturnType<typeof instrumentedCache>, key: string, result: Partial<MarketImageFetchResult> & { bytes?: number } = {}) {
  const handle = t.cache.open(key);
  handle.load();
  await flushIo();
  await t.pending.find((p) => p.key === key)!.answer(result);
  return handle;
}

describe("market image cache", () => {
  it("keeps 400 closed icons, evicting and revoking the least recently opened", async () => {
    const t = instrumentedCache();
    for (let n = 0; n < 401; n += 1) (await loaded(t, icon(n))).close();
    expect(t.revoked).toEqual(["blob:1"]);
    // The evicted icon is fetched again; the 400 others are served from the cache.
    t.fetched.length = 0;
    for (const n of [1, 200, 400]) {
      const handle = t.cache.open(icon(n));
      expect(handle.snapshot()).toEqual({ url: `blob:${n + 1}`, decoded: false });
      handle.close();
    }
    const again = t.cache.open(icon(0));
    expect(again.snapshot()).toBeNull();
    again.load();
    await flushIo();
    expect(t.fetched).toEqual([{ key: icon(0), fresh: false }]);
  });

  it("holds at most 48 MiB once shown images are closed, and never revokes a shown one", async () => {
    const t = instrumentedCache();
    const handles: MarketImageHandle[] = [];
    for (let n = 0; n < 60; n += 1) handles.push(await loaded(t, icon(n), { bytes: MiB }));
    // All 60 are shown: nothing may go yet.
    expect(t.revoked).toEqual([]);
    for (const handle of handles) handle.close();
    // 48 stay; the twelve oldest left with their URLs.
    expect(t.revoked).toEqual(Array.from({ length: 12 }, (_, n) => `blob:${n + 1}`));
    const kept = Array.from({ length: 60 }, (_, n) => t.cache.open(icon(n))).filter((handle) => handle.snapshot() !== null);
    expect(kept).toHaveLength(48);
  });

  it("runs at most 6 fetches at once, at most 2 of them refreshes", async () => {
    const t = instrumentedCache();
    // Ten shown icons become due for their background check while twenty new ones want loading.
    for (let n = 0; n < 10; n += 1) await loaded(t, icon(n), { etag: `"e${n}"` });
    await t.clock.advance(600_000);
    for (let n = 10; n < 30; n += 1) t.cache.open(icon(n)).load();
    for (let n = 0; n < 10; n += 1) t.cache.open(icon(n));
    await flushIo();
    expect(t.pending).toHaveLength(6);
    // Loads go first: a refresh waits until no load is queued.
    expect(t.pending.every((p) => !p.fresh)).toBe(true);
    await t.answerAll({ etag: '"x"' });
    expect(t.limits()).toEqual({ maxInFlight: 6, maxRefreshes: 2 });
    expect(t.fetched.filter((f) => f.fresh)).toHaveLength(10);
    expect(t.fetched.filter((f) => f.fresh).map((f) => f.key)).toEqual(Array.from({ length: 10 }, (_, n) => icon(n)));
  });

  it("revalidates by ETag: the same keeps the URL, a new one replaces it and revokes the old", async () => {
    const t = instrumentedCache();
    const handle = await loaded(t, icon(1), { etag: '"a"' });
    const seen = t.events(handle);
    await t.clock.advance(600_000);
    const second = t.cache.open(icon(1));
    await flushIo();
    expect(t.pending.map((p) => p.fresh)).toEqual([true]);
    await t.pending[0]!.answer({ etag: '"a"' });
    expect(second.snapshot()?.url).toBe("blob:1");
    expect(seen).toEqual([]);

    // Checked just now: opening again asks nothing until the interval has passed once more.
    t.cache.open(icon(1));
    await flushIo();
    expect(t.pending).toEqual([]);
    await t.clock.advance(600_000);
    t.cache.open(icon(1));
    await flushIo();
    await t.pending[0]!.answer({ etag: '"b"' });
    expect(seen).toEqual([{ kind: "ready", snapshot: { url: "blob:2", decoded: false } }]);
    expect(t.revoked).toEqual(["blob:1"]);
  });

  it("refreshes at once an answer the daemon marked stale, and keeps the image when a refresh fails", async () => {
    const t = instrumentedCache();
    const handle = await loaded(t, icon(1), { etag: '"old"', cache: "stale" });
    await flushIo();
    expect(t.pending.map((p) => p.fresh)).toEqual([true]);
    await t.pending[0]!.fail();
    expect(handle.snapshot()).toEqual({ url: "blob:1", decoded: false });
    // The failed check counts as one: the next is an interval away.
    t.cache.open(icon(1));
    await flushIo();
    expect(t.pending).toEqual([]);
  });

  it("forgets a failed load, so the next open fetches again", async () => {
    const t = instrumentedCache();
    const handle = t.cache.open(icon(1));
    const seen = t.events(handle);
    handle.load();
    await flushIo();
    await t.pending[0]!.fail();
    expect(seen).toEqual([{ kind: "failed" }]);
    handle.close();
    const again = t.cache.open(icon(1));
    again.load();
    await flushIo();
    expect(t.fetched.map((f) => f.key)).toEqual([icon(1), icon(1)]);
  });

  it("drops a 'bypass' answer when its last handle closes, and a load nobody waits for", async () => {
    const t = instrumentedCache();
    const first = await loaded(t, icon(1), { cache: "bypass" });
    const second = t.cache.open(icon(1));
    first.close();
    expect(t.revoked).toEqual([]);
    second.close();
    expect(t.revoked).toEqual(["blob:1"]);
    expect(t.cache.open(icon(1)).snapshot()).toBeNull();

    // Queued behind six running loads, then closed: never fetched.
    for (let n = 10; n < 16; n += 1) t.cache.open(icon(n)).load();
    const waiting = t.cache.open(icon(20));
    waiting.load();
    waiting.close();
    await t.answerAll();
    expect(t.fetched.map((f) => f.key)).not.toContain(icon(20));
  });

  it("discards an image that would not decode; a handle's close and listener are its own", async () => {
    const t = instrumentedCache();
    const shown = await loaded(t, icon(1));
    const other = t.cache.open(icon(1));
    const seenOther = t.events(other);
    shown.subscribe(() => {});
    shown.discard();
    // Still shown by `other`: its URL stays until it closes.
    expect(t.revoked).toEqual([]);
    shown.close();
    shown.close();
    expect(t.revoked).toEqual([]);
    other.close();
    expect(t.revoked).toEqual(["blob:1"]);
    expect(seenOther).toEqual([]);
    // markDecoded is told to later openers.
    const next = await loaded(t, icon(2));
    next.markDecoded("blob:2");
    expect(t.cache.open(icon(2)).snapshot()).toEqual({ url: "blob:2", decoded: true });
  });

  it("invalidates an app: unshown images leave, shown ones are refreshed", async () => {
    const t = instrumentedCache();
    (await loaded(t, "/ext/market/asset/notes/screenshots/0?w=720", { etag: '"s"' })).close();
    const shownIcon = await loaded(t, "/ext/market/asset/notes/icon/0?w=256", { etag: '"i"' });
    (await loaded(t, icon(7, "other"))).close();
    t.cache.invalidateApp("notes");
    expect(t.revoked).toEqual(["blob:1"]);
    await flushIo();
    expect(t.pending.map((p) => [p.key, p.fresh])).toEqual([["/ext/market/asset/notes/icon/0?w=256", true]]);
    await t.pending[0]!.answer({ etag: '"i2"' });
    expect(shownIcon.snapshot()?.url).toBe("blob:4");
    expect(t.revoked).toEqual(["blob:1", "blob:2"]);
    expect(t.cache.open(icon(7, "other")).snapshot()).not.toBeNull();
  });
});

describe("marketAssetPath", () => {
  it.each([
    ["https://m.example/api/plugins/notes/icon?v=3", {}, "/ext/market/asset/notes/icon/0?w=256&v=3"],
    ["https://m.example/api/plugins/notes/icon?v=3", { preferLocal: true }, "/ext/market/asset/notes/icon/0?w=256&local=1&v=3"],
    ["https://m.example/api/plugins/notes/screenshots/2", {}, "/ext/market/asset/notes/screenshots/2?w=720"],
    ["https://m.example/api/plugins/notes/screenshots/2", { preferLocal: true }, "/ext/market/asset/notes/screenshots/2?w=720"],
    ["https://m.example/api/plugins/notes/screenshots/0", { width: 1280 }, "/ext/market/asset/notes/screenshots/0?w=1280"],
    ["/api/plugins/demo.app/icon/1?x=1&v=a%20b", {}, "/ext/market/asset/demo.app/icon/1?w=256&v=a%20b"],
    ["https://m.example/api/plugins/no%74es/icon", {}, "/ext/market/asset/notes/icon/0?w=256"],
    ["https://cdn.example/notes/icon.png", {}, null],
    ["https://m.example/api/plugins/notes/readme", {}, null],
    ["https://m.example/api/plugins/notes/icon/x", {}, null],
    ["https://m.example/other?next=/api/plugins/notes/icon", {}, null],
    ["https://m.example/api/plugins/..%2Fsecret/icon", {}, null],
    ["https://m.example/api/plugins/%2E%2E/icon", {}, null],
    ["https://m.example/api/plugins/%E0%A4%A/icon", {}, null],
    ["", {}, null],
  ])("%s %j → %s", (address, options, expected) => {
    expect(marketAssetPath(address, options)).toBe(expected);
  });
});
