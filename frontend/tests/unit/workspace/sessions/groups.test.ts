import { describe, expect, it } from "vitest";
import {
  buildWorkspaceGroups, recentRows, searchRows, statusDot, takeGroupSnapshot, workspaceRows, type RowOptions, type SessionRow,
} from "../../../../src/workspace/sessions/groups";
import { formatRelativeTime } from "../../../../src/workspace/sessions/relativeTime";
import type { SessionSummary } from "../../../../src/workspace/sessions/sessionListStore";
import { sessionText } from "../../../../src/workspace/sessions/texts";

const T = new Date(2026, 5, 15, 12, 0, 0).getTime();
const H = 3_600_000;
const s = (id: string, workspace: string, hoursAgo: number, extra: Partial<SessionSummary> = {}): SessionSummary => ({
  id, title: id, status: "idle", workspace, createdAt: T - hoursAgo * H, updatedAt: T - hoursAgo * H, ...extra,
});
const options = (over: Partial<RowOptions> = {}): RowOptions => ({
  pinned: () => false, expandedGroups: new Set(), showHiddenWorkspaces: false, loaded: true, ...over,
});
const describeRow = (row: SessionRow) =>
  row.kind === "workspace" ? `W ${row.name}${row.folded ? " folded" : ""}`
  : row.kind === "session" ? `S ${row.session.id}`
  : row.kind === "more" ? `more ${row.hidden}${row.expanded ? " expanded" : ""}`
  : row.kind === "hidden-workspaces" ? `hidden ${row.groups}/${row.sessions}` : "empty";

describe("workspace rows", () => {
  const sessions = [
    s("c1", "/p/cur", 1), s("c2", "/p/cur/", 2),
    ...Array.from({ length: 6 }, (_, i) => s(`o${i}`, "/p/old", 50 + i)),
    s("h1", "/p/ancient", 400), s("h2", "/p/ancient", 401),
  ];
  const state = { current: "/p/cur", recents: ["/p/old"], meta: {} };
  const groups = buildWorkspaceGroups(sessions, state, (p) => p.replace(/\/+$/, ""));
  const snapshot = takeGroupSnapshot(groups, T);

  it("folds a group idle 50 h, shows 3 of it when expanded, and counts a group idle 400 h as hidden", () => {
    const rows = workspaceRows(groups, snapshot, options());
    expect(rows.map(describeRow)).toEqual(["W cur", "S c1", "S c2", "W old folded", "hidden 1/2"]);
    const hidden = rows.at(-1) as Extract<SessionRow, { kind: "hidden-workspaces" }>;
    expect(sessionText("nav.showOlderWorkspaces", { groups: hidden.groups, sessions: hidden.sessions }, "zh"))
      .toBe("显示其余 1 个较早工作区（2 条会话）");

    const unfolded = buildWorkspaceGroups(sessions, { ...state, meta: { "/p/old": { folded: false } } }, (p) => p.replace(/\/+$/, ""));
    const open = workspaceRows(unfolded, snapshot, options({ showHiddenWorkspaces: true }));
    expect(open.map(describeRow)).toEqual([
      "W cur", "S c1", "S c2", "W old", "S o0", "S o1", "S o2", "more 3", "W ancient folded", "hidden 1/2",
    ]);
    expect(sessionText("nav.groupMore", { count: 3 }, "zh")).toBe("更多（还有 3 条）");
    const expanded = workspaceRows(unfolded, snapshot, options({ expandedGroups: new Set(["/p/old"]) }));
    expect(expanded.map(describeRow).filter((r) => r.startsWith("S o") || r.startsWith("more"))).toEqual([
      "S o0", "S o1", "S o2", "S o3", "S o4", "S o5", "more 0 expanded",
    ]);
  });

  it("puts pinned and newly arrived sessions first, and the empty row after the current workspace", () => {
    const later = [...sessions, s("new", "/p/cur", 0, { createdAt: T + 1 })];
    const rows = workspaceRows(buildWorkspaceGroups(later, state), snapshot, options({ pinned: (id) => id === "c2" }));
    expect(rows.slice(0, 4).map(describeRow)).toEqual(["W cur", "S c2", "S new", "S c1"]);
    const empty = buildWorkspaceGroups([], { current: "/p/cur", recents: ["/p/x"], meta: { "/p/x": { pinned: 5 } } });
    expect(workspaceRows(empty, takeGroupSnapshot(empty, T), options()).map(describeRow)).toEqual(["W x", "W cur", "empty"]);
  });

  it("gives each session row its group's key and numbers repeated keys", () => {
    const x = s("x", "a", 1);
    const twoGroups = [
      { key: "a", path: "a", name: "a", sessions: [x], lastActivity: x.updatedAt!, isCurrent: true, pinned: 0, removed: false },
      { key: "b", path: "b", name: "b", sessions: [x, x], lastActivity: x.updatedAt!, isCurrent: false, pinned: 0, removed: false },
    ];
    const keys = workspaceRows(twoGroups, takeGroupSnapshot(twoGroups, T), options()).map((r) => r.key);
    expect(keys).toEqual(["workspace|a", "session|a|x", "workspace|b", "session|b|x", "session|b|x#1"]);
  });

  it("recent view takes 20 with folder tags; search puts pins first", () => {
    const many = Array.from({ length: 25 }, (_, i) => s(`r${i}`, "/p/w", i));
    const recent = recentRows(many, takeGroupSnapshot(buildWorkspaceGroups(many, state), T), true);
    expect(recent).toHaveLength(20);
    expect(recent[0]).toMatchObject({ key: "recent-session|r0", tag: "w" });
    expect(searchRows(many.slice(0, 3), (id) => id === "r2", true).map(describeRow)).toEqual(["S r2", "S r0", "S r1"]);
  });
});

describe("status dot", () => {
  it.each([
    { name: "pending request", session: { status: "busy" }, pending: 1, expected: "ask" },
    { name: "failed turn", session: { lastTerminal: { reason: "error" } }, pending: 0, expected: "error" },
    { name: "busy", session: { status: "busy", lastTerminal: { reason: "error" } }, pending: 0, expected: "busy" },
    { name: "completed after read", session: { lastTerminal: { reason: "completed" }, updatedAt: 20 }, pending: 0, expected: "unread" },
    { name: "completed before read", session: { lastTerminal: { reason: "completed" }, updatedAt: 5 }, pending: 0, expected: "read" },
  ])("$name → $expected", ({ session, pending, expected }) => {
    expect(statusDot({ id: "x", status: "idle", ...session } as SessionSummary, pending, 10)).toBe(expected);
  });
});

describe("relative time", () => {
  const at905 = new Date(2026, 5, 14, 9, 5).getTime();
  it.each([
    { then: T - 30_000, now: T, zh: "刚刚", en: "just now" },
    { then: T - 5 * 60_000, now: T, zh: "5 分钟前", en: "5 m ago" },
    { then: T - 3 * H, now: T, zh: "3 小时前", en: "3 h ago" },
    { then: at905, now: at905 + 30 * H, zh: "昨天 09:05", en: "Yesterday 09:05" },
    { then: T - 72 * H, now: T, zh: "3 天前", en: "3 d ago" },
    { then: T - 40 * 24 * H, now: T, zh: "2026-05-06", en: "2026-05-06" },
  ])("$zh", ({ then, now, zh, en }) => {
    expect(formatRelativeTime(then, now, "zh")).toBe(zh);
    expect(formatRelativeTime(then, now, "en")).toBe(en);
  });
});
