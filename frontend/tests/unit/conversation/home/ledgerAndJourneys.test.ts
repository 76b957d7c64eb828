import { describe, expect, it } from "vitest";
import { accountScopeOf, normalizeEnvironment } from "../../../../src/conversation/home/state/accountScope";
import { BUILT_IN_JOURNEYS, type RawJourneyCatalog } from "../../../../src/conversation/home/state/journeyCatalog";
import { loadJourneys, nextJourney } from "../../../../src/conversation/home/state/journeys";
import { mergeLedgers, parseLedger, withMarkers } from "../../../../src/conversation/home/state/ledger";

describe("activity ledger reading", () => {
  it.each([
    ["not JSON", "{", { guideChoice: "master", clickedIds: [], cursor: 0 }],
    ["another v", JSON.stringify({ v: 2, guideChoice: "understand", clickedIds: ["ask-zuvi"] }), { guideChoice: "master", clickedIds: [] }],
    [
      "journey version 1 keeps only the lasting journeys",
      JSON.stringify({ v: 1, journeyVersion: 1, clickedIds: ["ask-zuvi", "build-tasks", "travel-plan", "bilibili-bot", "oral-cut"] }),
      { clickedIds: ["ask-zuvi", "travel-plan", "bilibili-bot"] },
    ],
    [
      "unknown and repeated ids go",
      JSON.stringify({ v: 1, journeyVersion: 2, clickedIds: ["oral-cut", "nope", "oral-cut", 3] }),
      { clickedIds: ["oral-cut"] },
    ],
    ["a cursor of 9.7 reads 1", JSON.stringify({ v: 1, journeyVersion: 2, cursor: 9.7 }), { cursor: 1 }],
    ["a negative cursor reads 0", JSON.stringify({ v: 1, journeyVersion: 2, cursor: -3 }), { cursor: 0 }],
    ["only a stored understand counts", JSON.stringify({ v: 1, guideChoice: "UNDERSTAND" }), { guideChoice: "master" }],
    [
      "map values of the wrong kind go",
      JSON.stringify({ v: 1, readSessions: { a: 5, b: -1, c: "7", d: Infinity }, opened: { x: "r1", y: 2 } }),
      { readSessions: { a: 5 }, opened: { x: "r1" } },
    ],
  ])("%s", (_name, text, expected) => {
    expect(parseLedger(text)).toMatchObject(expected);
  });

  it("keeps the last 500 entries of each map", () => {
    const consumed = Object.fromEntries(Array.from({ length: 520 }, (_, i) => [`k${i}`, i]));
    const ledger = parseLedger(JSON.stringify({ v: 1, consumed }));
    expect(Object.keys(ledger.consumed)).toHaveLength(500);
    expect(ledger.consumed.k19).toBeUndefined();
    expect(ledger.consumed.k519).toBe(519);
  });

  it("honours marker keys, the older clicked form only for the lasting journeys", () => {
    const key = "zuvi:home-activity:v1:s";
    const markers = [`${key}:journey:2:clicked:oral-cut`, `${key}:clicked:travel-plan`, `${key}:clicked:ai-news`, `${key}:consumed:${encodeURIComponent('["item","x","1"]')}`];
    const ledger = withMarkers(parseLedger(null), key, markers, () => "1");
    expect(ledger.clickedIds).toEqual(["travel-plan", "oral-cut"]);
    expect(Object.keys(ledger.consumed)).toEqual(['["item","x","1"]']);
  });

  it("merges without losing a click or a consumption", () => {
    const a = { ...parseLedger(null), clickedIds: ["ask-zuvi"], readSessions: { s: 5 }, downloads: { app: 10 }, opened: { i: "1" } };
    const b = { ...parseLedger(null), guideChoice: "understand" as const, clickedIds: ["oral-cut"], readSessions: { s: 9 }, downloads: { app: 4 }, opened: { i: "2", j: "3" } };
    expect(mergeLedgers(a, b)).toMatchObject({
      guideChoice: "understand",
      clickedIds: ["ask-zuvi", "oral-cut"],
      readSessions: { s: 9 },
      downloads: { app: 10 },
      opened: { i: "1", j: "3" },
    });
  });
});

describe("account scope", () => {
  it.each([
    ["http://127.0.0.1:23478|http://127.0.0.1:5231|http://localhost:18080/api/", "http://127.0.0.1:18080/api"],
    ["a|b|https://[::1]:8443", "https://127.0.0.1:8443"],
    ["a|b|https://account.example.com/", "https://account.example.com"],
    ["unavailable|unavailable|unavailable", "unavailable"],
  ])("%s normalises to %s", (key, expected) => {
    expect(normalizeEnvironment(key)).toBe(expected);
  });

  it("names the environment and the user", () => {
    expect(accountScopeOf("d|e|http://localhost:18080", "42")).toBe("http://127.0.0.1:18080|42");
  });
});

describe("journey catalog", () => {
  const catalog = (change: (copy: RawJourneyCatalog) => void): RawJourneyCatalog => {
    const copy = structuredClone(BUILT_IN_JOURNEYS);
    change(copy);
    return copy;
  };

  it("loads the eight built-in journeys in both languages with app mentions in the prompts", () => {
    for (const language of ["zh", "en"] as const) {
      const journeys = loadJourneys(BUILT_IN_JOURNEYS, language);
      expect(journeys.map((j) => j.id)).toEqual(["ask-zuvi", "build-tasks", "travel-plan", "drive-lhasa", "ai-news", "bilibili-bot", "oral-cut", "follow-creators"]);
      expect(journeys.every((j) => !j.prompt.includes("{{app:"))).toBe(true);
    }
    const travel = loadJourneys(BUILT_IN_JOURNEYS, "zh")[2]!;
    expect(travel.prompt).toContain("[旅行规划](zuvi-app://trip-planner)");
    expect(loadJourneys(BUILT_IN_JOURNEYS, "zh")[0]!.prompt).toBe(
      "Zuvi，请简单告诉我能通过AI做什么，包括开发、安装、打开、查询和操作应用，并用容易理解的例子说明：App就是可视化Skill，AI能调用它做事，我也能通过界面查看和操作。",
    );
  });

  it.each([
    ["seven journeys", (c: RawJourneyCatalog) => void c.journeys.pop(), "Expected eight version-2 journey entries"],
    ["a repeated id", (c: RawJourneyCatalog) => void (c.journeys[1]!.id = "ask-zuvi"), "Invalid or duplicate journey ID"],
    ["an unknown id", (c: RawJourneyCatalog) => void (c.journeys[1]!.id = "make-tea"), "Invalid or duplicate journey ID"],
    ["a blank tip", (c: RawJourneyCatalog) => void (c.journeys[3]!.en.tip = " "), "Missing journey copy"],
    ["a long zh label", (c: RawJourneyCatalog) => void (c.journeys[0]!.zh.label = "一二三四五六七八九十一"), "Journey copy exceeds its title or complete-prompt budget"],
    ["a tip with a line break", (c: RawJourneyCatalog) => void (c.journeys[0]!.zh.tip = "让AI\n动手"), "Journey copy exceeds its title or complete-prompt budget"],
    ["a prompt over 4096", (c: RawJourneyCatalog) => void (c.journeys[0]!.zh.prompt = "字".repeat(4097)), "Journey copy exceeds its title or complete-prompt budget"],
    ["an unknown app", (c: RawJourneyCatalog) => void (c.journeys[1]!.zh.prompt = "用{{app:ghost}}"), "Unknown journey application"],
    ["a broken placeholder", (c: RawJourneyCatalog) => void (c.journeys[1]!.zh.prompt = "用{{app:team-tasks"), "Invalid journey application placeholder"],
    ["a link to an unknown app", (c: RawJourneyCatalog) => void (c.journeys[1]!.zh.prompt = "用[x](zuvi-app://ghost)"), "Unknown journey application link"],
    ["an app with a blank name", (c: RawJourneyCatalog) => void (c.apps["team-tasks"]!.en = ""), "Invalid journey application"],
  ])("%s fails", (_name, change, message) => {
    expect(() => loadJourneys(catalog(change), "zh")).toThrow(message);
  });

  it("counts app links as their names for the prompt budget", () => {
    const long = catalog((c) => void (c.journeys[1]!.zh.prompt = `${"字".repeat(4090)}{{app:team-tasks}}`));
    expect(() => loadJourneys(long, "zh")).not.toThrow();
  });

  it("takes the next unclicked journey from the cursor, wrapping", () => {
    const journeys = loadJourneys(BUILT_IN_JOURNEYS, "en");
    const clicked = new Set(["oral-cut", "follow-creators", "ask-zuvi"]);
    expect(nextJourney(journeys, clicked, 6)).toMatchObject({ journey: { id: "build-tasks" }, cursor: 2 });
    expect(nextJourney(journeys, new Set(journeys.map((j) => j.id)), 0)).toBeNull();
  });
});
