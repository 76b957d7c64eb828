// The shared cache's fetch against the fake daemon: the asset path with the local token, "&fresh=1"
// for a refresh, the ETag and cache headers read, and a refused answer as "image unavailable".
import { describe, expect, it } from "vitest";
import { fetchMarketImage } from "../../../src/apps/marketImages/sharedMarketImages";
import { useFakeDaemon } from "../support/fakeDaemon";

const { fakes, daemonLog } = useFakeDaemon();
const NOTES_ICON = "/ext/market/asset/notes/icon/0?w=256&v=1";

describe("market image fetch", () => {
  it("fetches the asset path with the local token, fresh for a refresh, with its ETag and cache mark", async () => {
    await fakes().control("daemon", "market", { assets: { cache: { notes: "bypass" }, revision: { notes: 4 } } });
    const plain = await fetchMarketImage(NOTES_ICON, { fresh: false });
    const fresh = await fetchMarketImage(NOTES_ICON, { fresh: true });
    expect([plain.etag, plain.cache, plain.blob.type, plain.blob.size > 100]).toEqual(['"notes-icon-0-4"', "bypass", "image/png", true]);
    expect(fresh.cache).toBe("miss");
    const log = await daemonLog();
    expect(log.map((request) => request.url)).toEqual([NOTES_ICON, `${NOTES_ICON}&fresh=1`]);
    expect(log.every((request) => request.headers["x-zuvi-local-token"] === fakes().addresses.daemon!.localToken)).toBe(true);
  });

  it.each([
    ["a failing daemon", { method: "GET", path: "/ext/market/asset/notes/icon/0", status: 502, body: { error: "upstream" } }, NOTES_ICON, 502],
    ["an app the market does not know", null, "/ext/market/asset/nobody/icon/0?w=256", 404],
  ])("answers %s as image unavailable", async (_, script, key, status) => {
    if (script) await fakes().control("daemon", "script", script);
    await expect(fetchMarketImage(key, { fresh: false })).rejects.toThrow(`image unavailable (${status})`);
  });
});
