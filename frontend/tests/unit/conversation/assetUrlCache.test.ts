// The asset URL cache against the fake engine over HTTP: bounded in least-recently-used order,
// URLs near their expiry fetched again, one request shared per asset, no engine call for pictures
// that carry their own URL, and failures that leave nothing behind.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  AssetUrlCache,
  cachedAssetUrl,
  dropAssetUrl,
  primeAssetUrl,
  replaceAssetUrlCacheForTests,
  resolveAssetUrl,
} from "../../../src/conversation/attachments/assetUrlCache";
import { useFakeEngineRuntime } from "../support/fakeEngineRuntime";

const MINUTE = 60_000;
const runtime = useFakeEngineRuntime();
let now = 1_800_000_000_000;
let cache: AssetUrlCache;
let previousCache: AssetUrlCache;

const engine = runtime.engineUrl;
const id = (n: number) => n.toString(16).padStart(64, "0");
const urlRequests = async () => (await runtime.fakes.requests("engine")).filter((r) => r.path === "/agent/asset/url" && r.method === "POST");
const seedAsset = async () => ((await runtime.fakes.control("engine", "assets", {})) as { assetId: string }).assetId;

beforeEach(() => {
  now = Date.now();
  cache = new AssetUrlCache(512, () => now);
  previousCache = replaceAssetUrlCacheForTests(cache);
});
afterEach(() => {
  replaceAssetUrlCacheForTests(previousCache);
});

describe("asset URL cache", () => {
  it("keeps 512 entries: the 513th drops the least recently used one", () => {
    for (let n = 0; n < 512; n += 1) primeAssetUrl("S", id(n), `u${n}`, now + 60 * MINUTE);
    expect(cachedAssetUrl("S", { url: "", assetId: id(0) })).toBe("u0"); // now the newest
    primeAssetUrl("S", id(512), "u512", now + 60 * MINUTE);
    expect(cache.size).toBe(512);
    expect(cachedAssetUrl("S", { url: "", assetId: id(0) })).toBe("u0");
    expect(cachedAssetUrl("S", { url: "", assetId: id(1) })).toBeUndefined();
    expect(cachedAssetUrl("S", { url: "", assetId: id(512) })).toBe("u512");
    // Another engine is another key.
    expect(cachedAssetUrl("T", { url: "", assetId: id(0) })).toBeUndefined();
  });

  it.each([
    ["expires in 9 minutes: asked again", 9 * MINUTE, 2],
    ["expires in 11 minutes: kept", 11 * MINUTE, 1],
    ["no expiry given: not kept", null, 2],
  ])("a signed URL that %s", async (_, expiresIn, requests) => {
    await runtime.fakes.control("engine", "config", { assetUrlExpiresInMs: expiresIn });
    const assetId = await seedAsset();
    const first = await resolveAssetUrl(engine(), { url: "", assetId });
    expect(first).toBe(`${engine()}/agent/asset/${assetId}?s=1`);
    expect(cachedAssetUrl(engine(), { url: "", assetId })).toBe(requests === 1 ? first : undefined);
    await resolveAssetUrl(engine(), { url: "", assetId });
    expect(await urlRequests()).toHaveLength(requests);
  });

  it("drops an entry that has come within ten minutes of its expiry", async () => {
    const assetId = await seedAsset();
    const url = await resolveAssetUrl(engine(), { url: "", assetId });
    now += 51 * MINUTE; // the fake signs for an hour
    expect(cachedAssetUrl(engine(), { url: "", assetId })).toBeUndefined();
    expect(cache.size).toBe(0);
    expect(await resolveAssetUrl(engine(), { url: "", assetId })).not.toBe(url);
  });

  it("shares one request between two resolves, and a sync lookup meanwhile leaves it running", async () => {
    const assetId = await seedAsset();
    const first = resolveAssetUrl(engine(), { url: "", assetId });
    expect(cachedAssetUrl(engine(), { url: "", assetId })).toBeUndefined();
    const second = resolveAssetUrl(engine(), { url: "", assetId, mime: "image/png" } as never);
    expect(second).toBe(first);
    expect(await Promise.all([first, second])).toEqual([await first, await first]);
    expect(await urlRequests()).toHaveLength(1);
  });

  it.each([
    ["a data URL", { url: "data:image/png;base64,AAAA" }, "data:image/png;base64,AAAA"],
    ["a URL and a malformed asset id", { url: "blob:x", assetId: "ABC" }, "blob:x"],
  ])("answers %s without asking the engine", async (_, attachment, expected) => {
    expect(cachedAssetUrl(engine(), attachment)).toBe(expected);
    expect(await resolveAssetUrl(engine(), attachment)).toBe(expected);
    expect(await urlRequests()).toHaveLength(0);
  });

  it("fails with attachment.preview_unavailable without an asset id or a URL, and leaves nothing after an engine failure", async () => {
    await expect(resolveAssetUrl(engine(), { url: "" })).rejects.toThrow("attachment.preview_unavailable");
    const unknown = id(7);
    await expect(resolveAssetUrl(engine(), { url: "", assetId: unknown })).rejects.toMatchObject({ code: "asset_not_found" });
    expect(cache.size).toBe(0);
    await expect(resolveAssetUrl(engine(), { url: "", assetId: unknown })).rejects.toBeTruthy();
    expect(await urlRequests()).toHaveLength(2);
  });

  it("primes only usable URLs and drops only the URL named", () => {
    primeAssetUrl("S", "not-an-id", "u", now + 60 * MINUTE);
    primeAssetUrl("S", id(1), "", now + 60 * MINUTE);
    primeAssetUrl("S", id(2), "u2", Number.POSITIVE_INFINITY);
    primeAssetUrl("S", id(3), "u3", now + 10 * MINUTE);
    expect(cache.size).toBe(0);
    primeAssetUrl("S", id(4), "u4", now + 10 * MINUTE + 1);
    dropAssetUrl("S", id(4), "other");
    expect(cachedAssetUrl("S", { url: "", assetId: id(4) })).toBe("u4");
    dropAssetUrl("S", id(4), "u4");
    expect(cachedAssetUrl("S", { url: "", assetId: id(4) })).toBeUndefined();
    primeAssetUrl("S", id(5), "u5", now + 60 * MINUTE);
    dropAssetUrl("S", id(5));
    expect(cache.size).toBe(0);
  });
});
