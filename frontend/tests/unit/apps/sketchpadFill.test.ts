// The paint bucket on small pictures, and the shapes derived from stroke points.
import { describe, expect, it } from "vitest";
import { floodFillMask, paintMask, rgbOf } from "../../../src/apps/sketchpad/floodFill";
import { arrowHeads, canvasSize, layoutScale } from "../../../src/apps/sketchpad/geometry";
import { hexColour } from "../../../src/apps/sketchpad/board";

type Rgba = [number, number, number, number];
const BACKGROUND: Rgba = [252, 252, 250, 255];
const INK: Rgba = [35, 37, 45, 255];

/** A picture from rows of characters: "." background, "#" ink, "a" and "b" the background with
 * its red channel 32 and 33 lower. */
function picture(rows: string[]): { pixels: Uint8ClampedArray; width: number; height: number } {
  const width = rows[0]!.length;
  const pixels = new Uint8ClampedArray(width * rows.length * 4);
  rows.forEach((row, y) =>
    [...row].forEach((cell, x) => {
      const shift = cell === "a" ? 32 : cell === "b" ? 33 : 0;
      const colour: Rgba = cell === "#" ? INK : [BACKGROUND[0] - shift, BACKGROUND[1], BACKGROUND[2], 255];
      pixels.set(colour, (y * width + x) * 4);
    }),
  );
  return { pixels, width, height: rows.length };
}

/** The mask as rows of "x" (filled) and "." (not). */
function filled(rows: string[], seed: [number, number], tolerance = 32): string[] | null {
  const { pixels, width, height } = picture(rows);
  const mask = floodFillMask(pixels, width, height, seed[0], seed[1], tolerance);
  if (!mask) return null;
  return rows.map((_, y) => [...mask.slice(y * width, (y + 1) * width)].map((v) => (v ? "x" : ".")).join(""));
}

describe("flood fill", () => {
  const box = ["........", ".######.", ".#....#.", ".#....#.", ".######.", "........"];

  it.each([
    ["inside a closed rectangle stays inside", box, [3, 2], ["........", "........", "..xxxx..", "..xxxx..", "........", "........"]],
    [
      "outside it fills the connected background around it",
      box,
      [0, 0],
      ["xxxxxxxx", "x......x", "x......x", "x......x", "x......x", "xxxxxxxx"],
    ],
    ["on the ink fills the ink only", box, [1, 1], ["........", ".xxxxxx.", ".x....x.", ".x....x.", ".xxxxxx.", "........"]],
    ["a channel difference of 32 is filled, 33 stops it", ["....", "aaaa", "....", "bbbb", "...."], [0, 0], ["xxxx", "xxxx", "xxxx", "....", "...."]],
    ["through a gap of one pixel (four neighbours)", ["..#..", "..#..", ".....", "..#.."], [0, 0], ["xx.xx", "xx.xx", "xxxxx", "xx.xx"]],
    ["not across a diagonal", ["..#", ".#.", "#.."], [0, 0], ["xx.", "x..", "..."]],
    ["from a fractional seed, truncated", box, [3.9, 2.99], ["........", "........", "..xxxx..", "..xxxx..", "........", "........"]],
  ] as [string, string[], [number, number], string[]][])("%s", (_, rows, seed, expected) => {
    expect(filled(rows, seed)).toEqual(expected);
  });

  it.each([
    [-1, 0],
    [0, -0.5],
    [8, 0],
    [0, 6],
    [Number.NaN, 1],
  ])("a seed outside the picture (%d, %d) fills nothing", (x, y) => {
    expect(filled(box, [x, y])).toBeNull();
  });

  it("fills a U-shaped pocket whose runs split and join again", () => {
    const rows = ["#.#.#", "#.#.#", "#...#", "#####"];
    expect(filled(rows, [1, 0])).toEqual([".x.x.", ".x.x.", ".xxx.", "....."]);
  });

  it("paints marked pixels opaque in the fill colour and leaves the rest", () => {
    const pixels = new Uint8ClampedArray(8);
    pixels.set([1, 2, 3, 0, 9, 9, 9, 9]);
    paintMask(pixels, Uint8Array.from([1, 0]), rgbOf("#ef4444"));
    expect([...pixels]).toEqual([0xef, 0x44, 0x44, 255, 9, 9, 9, 9]);
  });
});

describe("board geometry", () => {
  it.each([
    [1632, 1032, 1],
    [832, 2000, 0.5],
    [3232, 532, 0.5],
    [10, 10, 0.05],
  ])("a %d × %d stage scales the board by %d", (width, height, scale) => {
    expect(layoutScale(width, height)).toBeCloseTo(scale);
  });

  it("backs the canvas at the device pixel ratio, rounded, at least 1", () => {
    expect(canvasSize(0.5, 1.5)).toEqual({ cssWidth: 800, cssHeight: 500, pixelWidth: 1600, pixelHeight: 1000 });
    expect(canvasSize(0.5, 0)).toMatchObject({ pixelWidth: 800, pixelHeight: 500 });
  });

  it("puts the arrow heads at 28° either side, at least 10 long, ending at the tip", () => {
    const tip = { x: 100, y: 0 };
    const [left, right] = arrowHeads({ x: 0, y: 0 }, tip, 4);
    const length = 14; // 4 × 3.5
    expect(left![1]).toBe(tip);
    expect(left![0].x).toBeCloseTo(100 - length * Math.cos((28 * Math.PI) / 180));
    expect(left![0].y).toBeCloseTo(length * Math.sin((28 * Math.PI) / 180));
    expect(right![0].y).toBeCloseTo(-left![0].y);
    const [thin] = arrowHeads({ x: 0, y: 0 }, tip, 1);
    expect(Math.hypot(thin![0].x - tip.x, thin![0].y - tip.y)).toBeCloseTo(10);
  });

  it.each([
    ["#ABC", "#aabbcc"],
    [" #1A1A1D ", "#1a1a1d"],
    ["rgb(26, 26, 29)", "#1a1a1d"],
    ["rgba(26 26 29 / 1)", "#1a1a1d"],
    ["rgba(26, 26, 29, .5)", null],
    ["color-mix(in srgb, red 50%, blue)", null],
    ["", null],
  ])("reads the theme colour %j as %j", (text, hex) => {
    expect(hexColour(text)).toBe(hex);
  });
});
