import { describe, expect, it } from "vitest";
import { fnv1a32, identityShape } from "../../../../src/conversation/identity";

// Worked out by hand over UTF-16 code units (offset 2166136261, prime 16777619); the shape is
// ((h xor (h >>> 16)) unsigned) mod 6 over circle, diamond, triangle, square, ring, petals.
const TABLE: Array<[string, number, string]> = [
  ["", 0x811c9dc5, "square"],
  ["a", 0xe40c292c, "circle"],
  ["foobar", 0xbf9cf968, "ring"],
  ["job_1", 0xbab19d98, "petals"],
  ["agent://审查员", 0xf00f802c, "square"],
  ["😀", 0xcb31c4b8, "petals"],
];

describe("identity mark", () => {
  it.each(TABLE)("%j hashes to %i and shows a %s", (identity, hash, shape) => {
    expect(fnv1a32(identity)).toBe(hash);
    expect(identityShape(identity)).toBe(shape);
  });
});
