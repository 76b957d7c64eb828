import { describe, expect, it } from "vitest";
import {
  applyFavoriteCommand,
  emptyFavoritesState,
  favoriteOrder,
  mergeRecords,
  orderReopenCandidates,
  validRecord,
  type DeviceRecord,
  type FavoriteOperation,
  type FavoritesState,
} from "../../../src/apps/favorites";
import type { InstalledApp } from "../../../src/apps/api";

const cmd = (sequence: number, operation: FavoriteOperation, clientId = "desktop-a") => ({ clientId, sequence, operation });
const run = (...commands: ReturnType<typeof cmd>[]) => commands.reduce<FavoritesState>((state, command) => applyFavoriteCommand(state, command), emptyFavoritesState());

describe("applying favourite operations", () => {
  it("keeps each rule of the log", () => {
    const base = run(cmd(1, { kind: "set", id: "a", favorite: true }), cmd(2, { kind: "set", id: "b", favorite: true }));
    // A replayed sequence changes nothing, even with another operation under it.
    expect(applyFavoriteCommand(base, cmd(2, { kind: "set", id: "c", favorite: true }))).toBe(base);
    // Another device's sequence 1 is its own.
    expect(favoriteOrder(applyFavoriteCommand(base, cmd(1, { kind: "set", id: "c", favorite: true }, "desktop-b")))).toEqual(["a", "b", "c"]);
    // A move of a non-favourite records its sequence only.
    const moved = applyFavoriteCommand(base, cmd(3, { kind: "move", id: "zzz", before: "a" }));
    expect(moved).toEqual({ ...base, clients: { "desktop-a": 3 } });
    // Moves: before an id, to the end (null or unknown before), onto itself.
    const order = (operation: FavoriteOperation) => applyFavoriteCommand(base, cmd(3, operation)).order;
    expect(order({ kind: "move", id: "b", before: "a" })).toEqual(["b", "a"]);
    expect(order({ kind: "move", id: "a", before: null })).toEqual(["b", "a"]);
    expect(order({ kind: "move", id: "a", before: "gone" })).toEqual(["b", "a"]);
    expect(order({ kind: "move", id: "a", before: "a" })).toEqual(["a", "b"]);
    // An import leaves false entries false and adds the new ones.
    const off = applyFavoriteCommand(base, cmd(3, { kind: "set", id: "a", favorite: false }));
    const imported = applyFavoriteCommand(off, cmd(4, { kind: "import", ids: ["a", "d"] }));
    expect(imported.entries).toEqual({ a: false, b: true, d: true });
    expect(favoriteOrder(imported)).toEqual(["b", "d"]);
    expect(applyFavoriteCommand(base, cmd(3, { kind: "category", value: "效率" })).category).toBe("效率");
  });

  it("never reads an inherited property as an entry", () => {
    const state = run(cmd(1, { kind: "import", ids: ["constructor", "toString"] }));
    expect(favoriteOrder(state)).toEqual(["constructor", "toString"]);
    expect(favoriteOrder({ ...emptyFavoritesState(), order: ["constructor"] })).toEqual([]);
  });

  it("fails once the state would hold more than 10,000 entries", () => {
    const ids = Array.from({ length: 10_000 }, (_, i) => `app${i}`);
    const full = Array.from({ length: 10 }, (_, i) => i).reduce(
      (state, i) => applyFavoriteCommand(state, cmd(i + 1, { kind: "import", ids: ids.slice(i * 1000, (i + 1) * 1000) })),
      emptyFavoritesState(),
    );
    expect(Object.keys(full.entries)).toHaveLength(10_000);
    expect(() => applyFavoriteCommand(full, cmd(11, { kind: "set", id: "one-more", favorite: true }))).toThrow("收藏存储已达上限");
    expect(applyFavoriteCommand(full, cmd(11, { kind: "set", id: "app1", favorite: false })).entries.app1).toBe(false);
  });

  it.each([
    ["not an object", "x", "收藏操作格式错误"],
    ["a list", [], "收藏操作格式错误"],
    ["a bad client id", { clientId: "../x", sequence: 1, operation: { kind: "set", id: "a", favorite: true } }, "收藏操作序号无效"],
    ["sequence 0", { clientId: "c", sequence: 0, operation: { kind: "set", id: "a", favorite: true } }, "收藏操作序号无效"],
    ["a fractional sequence", { clientId: "c", sequence: 1.5, operation: { kind: "set", id: "a", favorite: true } }, "收藏操作序号无效"],
    ["no operation", { clientId: "c", sequence: 1 }, "缺少收藏操作"],
    ["an unknown kind", { clientId: "c", sequence: 1, operation: { kind: "delete", id: "a" } }, "不支持的收藏操作"],
    ["a bad id", { clientId: "c", sequence: 1, operation: { kind: "set", id: "a/b", favorite: true } }, "不支持的收藏操作"],
    ["1,001 imported ids", { clientId: "c", sequence: 1, operation: { kind: "import", ids: Array(1001).fill("a") } }, "不支持的收藏操作"],
    ["an empty category", { clientId: "c", sequence: 1, operation: { kind: "category", value: "" } }, "不支持的收藏操作"],
    ["a category of 65 characters", { clientId: "c", sequence: 1, operation: { kind: "category", value: "x".repeat(65) } }, "不支持的收藏操作"],
  ])("refuses %s", (_, input, text) => {
    expect(() => applyFavoriteCommand(emptyFavoritesState(), input)).toThrow(text);
  });
});

describe("device records of windows sharing one scope", () => {
  const record = (sequence: number, pending: ReturnType<typeof cmd>[], clientId = "desktop-a"): DeviceRecord => ({
    clientId,
    sequence,
    state: pending.reduce<FavoritesState>((state, command) => applyFavoriteCommand(state, command), emptyFavoritesState()),
    pending,
    imported: true,
  });

  it("gives an operation that another window numbered alike a number of its own", () => {
    const shared = cmd(1, { kind: "set", id: "a", favorite: true });
    const mine = record(2, [shared, cmd(2, { kind: "set", id: "mine", favorite: true })]);
    const theirs = record(2, [shared, cmd(2, { kind: "set", id: "theirs", favorite: true })]);
    const merged = mergeRecords(mine, theirs);
    expect(merged.pending.map((command) => [command.sequence, command.operation])).toEqual([
      [1, shared.operation],
      [2, { kind: "set", id: "theirs", favorite: true }],
      [3, { kind: "set", id: "mine", favorite: true }],
    ]);
    expect(merged.sequence).toBe(3);
    expect(favoriteOrder(merged.state)).toEqual(["a", "theirs", "mine"]);
    // Acknowledged elsewhere (gone from the stored pending list): not sent again.
    expect(mergeRecords(mine, record(2, []))).toEqual(record(2, []));
    // A fresh record of another client id moves its operations onto the stored client.
    expect(mergeRecords(record(1, [cmd(1, { kind: "set", id: "b", favorite: true }, "desktop-b")], "desktop-b"), theirs).pending.at(-1)).toEqual(
      cmd(3, { kind: "set", id: "b", favorite: true }),
    );
  });

  it.each([
    ["pending beyond the sequence", { ...record(1, []), pending: [cmd(2, { kind: "set", id: "a", favorite: true })] }],
    ["another client's pending", { ...record(1, []), pending: [cmd(1, { kind: "set", id: "a", favorite: true }, "desktop-b")] }],
    ["a negative sequence", { ...record(0, []), sequence: -1 }],
    ["a state without clients", { ...record(0, []), state: { entries: {}, order: [], category: "全部" } }],
    ["imported missing", { clientId: "desktop-a", sequence: 0, state: emptyFavoritesState(), pending: [] }],
  ])("ignores a stored record with %s", (_, value) => {
    expect(validRecord(JSON.parse(JSON.stringify(value)))).toBeNull();
  });
});

describe("reopen order", () => {
  const app = (id: string, name: string, installedAt: string, status: InstalledApp["status"] = "stopped", ui = true): InstalledApp => ({
    manifest: { id, name, ...(ui ? { ui: { entry: "index.html" } } : {}) },
    status,
    installedAt,
  });

  it("offers favourites by use, then the three newest installs, then the rest by use and name", () => {
    const apps = [
      app("fav.low", "Fav Low", "2026-01-01T00:00:00Z"),
      app("fav.high", "Fav High", "2026-01-02T00:00:00Z", "background"),
      app("new1", "New One", "2026-06-01T00:00:00Z"),
      app("new2", "New Two", "2026-05-01T00:00:00Z"),
      app("new3b", "New Three B", "2026-04-01T00:00:00Z"),
      app("new3a", "New Three A", "2026-04-01T00:00:00Z"),
      app("old.b", "éclair", "2026-02-01T00:00:00Z"),
      app("old.c", "Apple", "2026-02-01T00:00:00Z"),
      app("running", "Running", "2026-07-01T00:00:00Z", "foreground"),
      app("headless", "No UI", "2026-07-01T00:00:00Z", "stopped", false),
    ];
    const usage = { "fav.low": 1, "fav.high": 9, "old.b": 2, "new3b": 50 };
    const order = orderReopenCandidates(apps, usage, ["fav.low", "fav.high", "running"]).map((candidate) => candidate.manifest.id);
    // Ties on the install time go by id; the rest by use, then by name ignoring case and accents.
    expect(order).toEqual(["fav.high", "fav.low", "new1", "new2", "new3a", "new3b", "old.b", "old.c"]);
  });
});
