import { describe, expect, it } from "vitest";
import type { MarketItem } from "../../../src/apps/api/market";
import { appendTips, barWidth, distribution } from "../../../src/apps/appsPage/earningsRules";
import { createLatestSearch } from "../../../src/apps/appsPage/latestSearch";
import {
  allList,
  formatDownloads,
  highlightParts,
  leaderboardList,
  parseChangelog,
  permissionKeys,
  reviewerName,
  semanticMarks,
  tabOf,
  unpublishFailureText,
  viewOfQuery,
} from "../../../src/apps/appsPage/pageRules";

const item = (id: string, fields: Partial<MarketItem> = {}): MarketItem => ({ id, name: id, ...fields });

describe("the apps page's lists", () => {
  it("falls back to the market by rating, then downloads, then name when the leaderboard is empty", () => {
    const market = [item("b", { rating: 4, downloads: 5 }), item("a", { rating: 4, downloads: 5 }), item("c", { rating: 4.5 }), item("d", { rating: 4, downloads: 9 })];
    expect(leaderboardList([], market).map((entry) => entry.id)).toEqual(["c", "d", "a", "b"]);
    expect(leaderboardList([item("x")], market).map((entry) => entry.id)).toEqual(["x"]);
  });

  it("keeps one item per id on the all tab: the lower stage rank, then the newer version", () => {
    const items = [
      item("notes", { stage: "beta", version: "9.0.0" }),
      item("notes", { stage: "release", version: "1.0.0" }),
      item("tool", { stage: "release", version: "1.2.0" }),
      item("tool", { stage: "release", version: "1.10.0" }),
      item("odd", { stage: "weird" as never, version: "5.0.0" }),
      item("odd", { stage: "dev", version: "1.0.0" }),
    ];
    expect(allList(items).map((entry) => [entry.id, entry.stage, entry.version])).toEqual([
      ["notes", "release", "1.0.0"],
      ["tool", "release", "1.10.0"],
      ["odd", "dev", "1.0.0"],
    ]);
  });
});

describe("the apps page's texts", () => {
  it.each([
    [999, "999"],
    [1000, "1k"],
    [1234, "1.2k"],
    [15000, "1.5万"],
    [10000, "1万"],
    [undefined, "0"],
  ])("downloads %s read %s", (downloads, text) => expect(formatDownloads(downloads)).toBe(text));

  it.each([
    [undefined, 0],
    [0, 0],
    [0.39, 1],
    [0.4, 2],
    [0.7, 3],
  ])("a semantic score of %s earns %i marks", (score, marks) => expect(semanticMarks(score)).toBe(marks));

  it("names unpublish failures by message, then code, then the plain text", () => {
    expect(unpublishFailureText({ error: "CLOUD_CLEANUP_REQUIRED" })).toBe("该应用包含云端资源，请确认清理后再下架。");
    expect(unpublishFailureText({ message: "服务忙", error: "CLOUD_CLEANUP_REQUIRED" })).toBe("服务忙");
    expect(unpublishFailureText({ error: "OTHER" })).toBe("OTHER");
    expect(unpublishFailureText({ error: "toString" })).toBe("toString");
    expect(unpublishFailureText({})).toBe("下架失败");
  });

  it("reads tabs and the route's app id", () => {
    expect([tabOf("fresh"), tabOf("mine"), tabOf("nope"), tabOf(undefined)]).toEqual(["all", "mine", "leaderboard", "leaderboard"]);
    expect(viewOfQuery("notes")).toEqual({ kind: "detail", id: "notes" });
    expect(viewOfQuery("../etc")).toEqual({ kind: "grid" });
  });

  it("parses a changelog, the manifest's permissions and reviewer names", () => {
    expect(parseChangelog("## 1.0\n\n- fixed\n* added\nplain\n#nospace")).toEqual([
      { kind: "heading", text: "1.0" },
      { kind: "item", text: "fixed" },
      { kind: "item", text: "added" },
      { kind: "paragraph", text: "plain" },
      { kind: "paragraph", text: "#nospace" },
    ]);
    expect(permissionKeys({ permissions: { network: true, read: [], write: ["/tmp"], friends: ["invite"] } })).toEqual([
      "apps.perm.network",
      "apps.perm.write",
      "apps.perm.friends.invite",
    ]);
    expect(permissionKeys({ permissions: { read: [] } })).toEqual(["apps.perm.none"]);
    expect([reviewerName("u-1234567890abc"), reviewerName("u-42"), reviewerName(undefined)]).toEqual(["用户 u-1234…", "用户 u-42", "匿名用户"]);
  });

  it("cuts a text where the query matches, ignoring case", () => {
    expect(highlightParts("Notes and NOTES", "notes")).toEqual([
      { text: "Notes", hit: true },
      { text: " and ", hit: false },
      { text: "NOTES", hit: true },
    ]);
    expect(highlightParts("<b>x", "<b>")).toEqual([{ text: "<b>", hit: true }, { text: "x", hit: false }]);
  });
});

describe("the earnings rules", () => {
  it("orders apps by points then name, with shares and a visible bar for small shares", () => {
    const shares = distribution([
      { app_id: "b", app_name: "B", total_points: 10 },
      { app_id: "a", app_name: "A", total_points: 10 },
      { app_id: "c", app_name: "C", total_points: 980 },
    ]);
    expect(shares.map((share) => [share.id, share.share])).toEqual([
      ["c", 0.98],
      ["a", 0.01],
      ["b", 0.01],
    ]);
    expect([barWidth(0.01), barWidth(0), barWidth(0.5)]).toEqual([2, 0, 50]);
  });

  it("appends only tips not yet listed", () => {
    expect(appendTips([{ tip_id: "1" }, { tip_id: "2" }], [{ tip_id: "2" }, { tip_id: "3" }, { tip_id: "3" }])).toEqual([{ tip_id: "1" }, { tip_id: "2" }, { tip_id: "3" }]);
  });
});

describe("the page's search", () => {
  it("aborts the previous run and keeps only the latest answer", async () => {
    const pending: { q: string; signal: AbortSignal; resolve(items: MarketItem[]): void }[] = [];
    const search = createLatestSearch((q, { signal }) => new Promise((resolve) => pending.push({ q, signal, resolve })));
    const first = search.run(" old ");
    const second = search.run("new");
    expect(pending[0]!.signal.aborted).toBe(true);
    pending[1]!.resolve([item("new")]);
    await second;
    pending[0]!.resolve([item("old")]);
    await first;
    expect([search.state(), search.query(), search.results().map((entry) => entry.id)]).toEqual(["ready", "new", ["new"]]);
    await search.run("   ");
    expect(search.state()).toBe("idle");
  });
});
