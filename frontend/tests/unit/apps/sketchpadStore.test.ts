// Boards in IndexedDB (fake-indexeddb) and, without it, in memory: the same table for both.
import { IDBFactory } from "fake-indexeddb";
import { describe, expect, it } from "vitest";
import { newBoard, nextBoardName, type Board } from "../../../src/apps/sketchpad/board";
import { indexedDbBoardStore, memoryBoardStore, SKETCHPAD_DATABASE, type BoardStore } from "../../../src/apps/sketchpad/boardStore";

const board = (n: number, updatedAt: number): Board => ({ ...newBoard(`画板 ${n}`, 1000 + n), updatedAt });

describe.each([
  ["IndexedDB", () => indexedDbBoardStore(new IDBFactory())],
  ["memory", () => memoryBoardStore()],
] as [string, () => BoardStore][])("board store in %s", (_, makeStore) => {
  it("lists newest first, gets, overwrites and removes", async () => {
    const store = makeStore();
    await store.save(board(1, 30));
    await store.save(board(2, 10));
    await store.save(board(3, 20));
    expect((await store.list()).map((entry) => entry.name)).toEqual(["画板 1", "画板 3", "画板 2"]);
    await store.save({ ...board(2, 40), strokes: [{ tool: "fill", color: "#ef4444", width: 0, points: [{ x: 5, y: 6 }] }] });
    expect((await store.list())[0]!.name).toBe("画板 2");
    expect((await store.get(board(2, 0).id))?.strokes).toHaveLength(1);
    await store.remove(board(1, 0).id);
    expect(await store.get(board(1, 0).id)).toBeNull();
    expect((await store.list()).map((entry) => entry.name)).toEqual(["画板 2", "画板 3"]);
  });

  it("keeps 50 boards: a 51st removes the one with the oldest updatedAt", async () => {
    const store = makeStore();
    // Stored out of order, so the oldest is neither the first stored nor the first created.
    for (let n = 1; n <= 50; n++) await store.save(board(n, n === 17 ? 1 : 100 + n));
    await store.save(board(51, 500));
    const left = await store.list();
    expect(left).toHaveLength(50);
    expect(left.map((entry) => entry.name)).not.toContain("画板 17");
    expect(left[0]!.name).toBe("画板 51");
  });

  it("hands out copies: changing a listed board does not change the stored one", async () => {
    const store = makeStore();
    await store.save(board(1, 1));
    const [listed] = await store.list();
    listed!.strokes.push({ tool: "pen", color: "#000000", width: 4, points: [] });
    expect((await store.get(listed!.id))!.strokes).toEqual([]);
  });
});

describe("IndexedDB failures", () => {
  it("rejects with the request's error and leaves the database usable", async () => {
    const factory = new IDBFactory();
    const store = indexedDbBoardStore(factory);
    // A record without the key path cannot be put.
    await expect(store.save({ name: "x" } as unknown as Board)).rejects.toMatchObject({ name: "DataError" });
    await store.save(board(1, 1));
    expect(await store.list()).toHaveLength(1);
    expect((await factory.databases()).map((entry) => entry.name)).toEqual([SKETCHPAD_DATABASE]);
  });

  it("rejects when the database cannot be opened", async () => {
    const factory = { open: () => { throw new Error("indexedDB open failed"); } } as unknown as IDBFactory;
    await expect(indexedDbBoardStore(factory).list()).rejects.toThrow("indexedDB open failed");
  });
});

describe("naming a new board", () => {
  it.each([
    [[], "画板 1"],
    [["画板 1", "画板 3"], "画板 4"],
    [["画板 3", "画板 1", "我的草图", "画板 x", "画板 2b", "画板  9", "画板 10 "], "画板 4"],
    [["画板 007"], "画板 8"],
  ])("%j → %s", (names, expected) => {
    expect(nextBoardName(names, "画板")).toBe(expected);
  });

  it("reads the untitled word literally", () => {
    expect(nextBoardName(["B.d 2", "Bxd 5"], "B.d")).toBe("B.d 3");
  });
});
