// The font-size steps of the wheel gesture and the sizes a stored value reads as.
import { describe, expect, it } from "vitest";
import { readFontSize, stepFontSize } from "../../../../src/workspace/settings/display/displayPreferences";

describe("display font size", () => {
  it.each([
    ["m", -1, "l"],
    ["m", 1, "s"],
    ["s", 1, "s"],
    ["xxxl", -1, "xxxl"],
    ["xxl", -0.5, "xxxl"],
  ] as const)("%s with a wheel delta of %s gives %s", (size, delta, next) => {
    expect(stepFontSize(size, delta)).toBe(next);
  });

  it.each([["huge"], [undefined], [3], ["M"]])("a stored %s reads as m", (value) => {
    expect(readFontSize(value)).toBe("m");
  });
});
