import { describe, expect, it } from "vitest";
import { readMenuItems } from "../../../src/apps/nativeViews/menuItems";
import { digestHex, ownerKeyOf, partitionNameOf, shellPartition } from "../../../src/apps/nativeViews/storageKeys";
import { toWindowRect } from "../../../src/apps/nativeViews/viewGeometry";
import { tokenFor } from "./nativeViewFixture";

describe("a requested rectangle inside the frame and the window", () => {
  const frame = { x: 100, y: 50, width: 400, height: 300 };
  it.each([
    ["fills the frame", { x: 0, y: 0, width: 400, height: 300 }, { x: 100, y: 50, width: 400, height: 300 }],
    ["one pixel wider than the frame", { x: 0, y: 0, width: 401, height: 300 }, { x: 100, y: 50, width: 401, height: 300 }],
    ["two pixels wider", { x: 0, y: 0, width: 402, height: 300 }, null],
    ["one pixel taller past an offset", { x: 10, y: 100, width: 10, height: 201 }, { x: 110, y: 150, width: 10, height: 201 }],
    ["NaN", { x: Number.NaN, y: 0, width: 10, height: 10 }, null],
    ["negative x", { x: -1, y: 0, width: 10, height: 10 }, null],
    ["zero width", { x: 0, y: 0, width: 0, height: 10 }, null],
    ["infinite height", { x: 0, y: 0, width: 10, height: Infinity }, null],
  ])("%s", (_name, requested, expected) => {
    expect(toWindowRect(frame, requested, 1000, 800)).toEqual(expected);
  });

  it("refuses a frame that hangs out of the window", () => {
    expect(toWindowRect({ ...frame, x: 700 }, { x: 0, y: 0, width: 400, height: 10 }, 1000, 800)).toBeNull();
    expect(toWindowRect({ ...frame, x: -5 }, { x: 0, y: 0, width: 10, height: 10 }, 1000, 800)).toBeNull();
  });
});

describe("storage partitions", () => {
  it("digests to the first 16 bytes of SHA-256 in lower-case hex", () => {
    expect(digestHex("abc")).toBe("ba7816bf8f01cfea414140de5dae2223");
    expect(digestHex("视图")).toMatch(/^[0-9a-f]{32}$/);
  });

  it("keeps users apart and one user's name stable across token renewals", () => {
    const alice = ownerKeyOf(tokenFor("alice"))!;
    const bob = ownerKeyOf(tokenFor("bob"))!;
    expect(alice).toBe('["https://account.zuvi.test","alice"]');
    expect(ownerKeyOf(tokenFor("alice", { exp: 99 }))).toBe(alice);
    expect(shellPartition("a", alice, "main")).not.toBe(shellPartition("a", bob, "main"));
    expect(shellPartition("a", alice, "main")).toBe(shellPartition("a", alice, "main"));
    expect(shellPartition("a", alice, "main")).not.toBe(shellPartition("b", alice, "main"));
  });

  it.each([
    ["a safe integer subject", 42, '["https://account.zuvi.test","42"]'],
    ["an unsafe integer subject", 2 ** 60, null],
    ["a fractional subject", 1.5, null],
    ["an empty subject", "", null],
    ["no subject", undefined, null],
  ])("an owner from %s", (_name, sub, expected) => {
    expect(ownerKeyOf(tokenFor(sub as string))).toBe(expected);
  });

  it("takes partition names of word characters and dashes, 80 at most", () => {
    expect(partitionNameOf(false, "main-1_x")).toBe("main-1_x");
    expect(partitionNameOf(false, "x".repeat(80))).toBe("x".repeat(80));
    for (const bad of ["a b", "x".repeat(81), "", "名字", 7, undefined]) expect(partitionNameOf(false, bad)).toBeNull();
    expect(partitionNameOf(true, "a b")).toBe("__ephemeral__");
  });
});

describe("menu requests", () => {
  const item = (key: string) => ({ text: key, key });
  const nest = (levels: number): unknown[] => (levels === 1 ? [item("leaf")] : [{ text: `level ${levels}`, items: nest(levels - 1) }]);

  it("takes separators, submenus two levels deep, checks and disabled items", () => {
    const menu = [{ text: "复制", key: "copy" }, { separator: true }, { text: "More", items: [{ text: "Deep", items: [{ text: "Wrap", key: "wrap", checked: true, enabled: false }] }] }];
    expect(readMenuItems(menu)).toEqual([
      { text: "复制", key: "copy", enabled: true },
      { separator: true },
      { text: "More", enabled: true, items: [{ text: "Deep", enabled: true, items: [{ text: "Wrap", key: "wrap", checked: true, enabled: false }] }] },
    ]);
    expect(() => readMenuItems(nest(3))).not.toThrow();
  });

  it.each([
    ["a fourth level", nest(4), "invalid_menu"],
    ["211 items in one list", Array.from({ length: 211 }, (_, i) => item(`k${i}`)), "invalid_menu"],
    ["451 items in all", [0, 1, 2].map((n) => ({ text: `g${n}`, items: Array.from({ length: 150 }, (_, i) => item(`k${n}_${i}`)) })), "invalid_menu"],
    ["not a list", { text: "x" }, "invalid_menu"],
    ["a non-boolean check", [{ text: "x", key: "x", checked: "yes" }], "invalid_menu"],
    ["a 161-character text", [item("x".repeat(1)), { text: "字".repeat(161), key: "y" }], "invalid_menu_title"],
    ["a blank text", [{ text: "  ", key: "y" }], "invalid_menu_title"],
    ["a repeated key across submenus", [item("copy"), { text: "Sub", items: [item("copy")] }], "invalid_menu_action"],
    ["an item with neither key nor submenu", [{ text: "x" }], "invalid_menu_action"],
    ["a key with a space", [{ text: "x", key: "a b" }], "invalid_menu_action"],
  ])("refuses %s", (_name, menu, code) => {
    expect(() => readMenuItems(menu)).toThrow(code);
  });
});
