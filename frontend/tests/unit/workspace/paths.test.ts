import { describe, expect, it } from "vitest";
import { createPaneHistory } from "../../../src/workspace/routes/paneHistory";
import { buildAppsPath, isPendingSessionPath, isStandaloneRoute, normalizeAgentPath } from "../../../src/workspace/routes/paths";
import { initialPanePath, planOuterNavigation, planPaneNavigation, reconcilePaths } from "../../../src/workspace/routes/routerSync";

describe("workspace paths", () => {
  it("normalises addresses and pane paths alike", () => {
    const cases: Array<[string, string]> = [
      ["agent?x=1", "/?x=1"],
      ["/agentx", "/agentx"],
      ["  ", "/"],
      ["", "/"],
      ["#a", "/#a"],
      ["/agent/", "/"],
      ["/agent", "/"],
      ["/agent#/session/1", "/#/session/1"],
      [" session/a ", "/session/a"],
      ["/agent/agent/x", "/agent/x"],
    ];
    for (const [input, expected] of cases) expect(normalizeAgentPath(input), input).toBe(expected);
  });

  it("tells standalone pages and the pending session by their first segment", () => {
    const standalone = ["/settings", "/settings/display", "/agent/profile?x", "/apps#top", "messages/12", "/timers"];
    const not = ["/settingsx", "/", "/session/settings", "/profiles", "/agent"];
    for (const path of standalone) expect(isStandaloneRoute(path), path).toBe(true);
    for (const path of not) expect(isStandaloneRoute(path), path).toBe(false);
    expect(["/session/__pending__", "/session/__pending__?a", "/agent/session/__pending__/x"].every(isPendingSessionPath)).toBe(true);
    expect(isPendingSessionPath("/session/__pending__x")).toBe(false);
  });

  it("builds apps paths with only what they can carry", () => {
    const cases: Array<[Parameters<typeof buildAppsPath>[0], string]> = [
      [{}, "/apps"],
      [{ tab: "bad" }, "/apps"],
      [{ tab: "leaderboard" }, "/apps/leaderboard"],
      [{ tab: "mine", appId: "demo.app", section: "reviews" }, "/apps/mine?app=demo.app&section=reviews"],
      [{ appId: "../x", section: "reviews" }, "/apps?section=reviews"],
      [{ appId: 7, section: "details" }, "/apps"],
    ];
    for (const [target, expected] of cases) expect(buildAppsPath(target), JSON.stringify(target)).toBe(expected);
  });
});

describe("keeping the window's and the pane's routers in step", () => {
  it("starts the pane at the address unless that is a standalone page", () => {
    expect(initialPanePath("/agent/session/x")).toBe("/session/x");
    expect(initialPanePath("/agent/settings/display")).toBe("/");
  });

  it("plans a pane navigation by whether target and address are standalone", () => {
    // A session from home: both move; from under settings: only the pane.
    expect(planPaneNavigation("/session/a", {}, "/")).toEqual({ target: "/session/a", setInner: true, outer: { to: "/session/a", replace: false } });
    expect(planPaneNavigation("session/a", { replace: true }, "/settings")).toEqual({ target: "/session/a", setInner: true, outer: null });
    // A standalone target leaves the pane; between two standalone pages the entry is replaced.
    expect(planPaneNavigation("/settings", {}, "/session/a")).toMatchObject({ setInner: false, outer: { to: "/settings", replace: false } });
    expect(planPaneNavigation("/profile", {}, "/settings/display")).toMatchObject({ setInner: false, outer: { to: "/profile", replace: true } });
    expect(planOuterNavigation("/profile", "/settings/display").replace).toBe(true);
    expect(planOuterNavigation("/settings", "/session/a").replace).toBe(false);
  });

  it("lets the pane lead only the pending session's address, and any other non-standalone address lead the pane", () => {
    expect(reconcilePaths("/session/__pending__", "/session/new")).toEqual({ kind: "replace-outer", to: "/session/new" });
    expect(reconcilePaths("/session/__pending__", "/session/__pending__")).toEqual({ kind: "none" });
    expect(reconcilePaths("/session/b", "/session/a")).toEqual({ kind: "replace-inner", to: "/session/b" });
    expect(reconcilePaths("/settings", "/session/a")).toEqual({ kind: "none" });
    expect(reconcilePaths("/agent/session/a", "/session/a")).toEqual({ kind: "none" });
  });

  it("keeps the pane's history as a stack with an index", () => {
    const seen: string[] = [];
    const history = createPaneHistory();
    history.listen((value) => seen.push(value));
    history.set({ value: "/a" });
    history.set({ value: "/b" });
    history.back();
    history.set({ value: "/c" });
    expect(history.snapshot()).toEqual({ entries: ["/", "/a", "/c"], index: 2 });
    history.set({ value: "/d", replace: true });
    history.go(-5);
    history.forward();
    expect(history.snapshot()).toEqual({ entries: ["/", "/a", "/d"], index: 1 });
    expect(seen).toEqual(["/a", "/b", "/a", "/c", "/d", "/", "/a"]);
  });
});
