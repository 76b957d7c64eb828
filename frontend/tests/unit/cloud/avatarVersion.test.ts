// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { AVATAR_VERSION_KEY, versionedAvatarUrl } from "../../../src/foundation/cloud/avatar";

afterEach(() => localStorage.clear());

describe("avatar versioning", () => {
  it.each([
    [null, "https://a.example/u/1.png?v=1", "https://a.example/u/1.png?v=1"],
    ["x", "https://a.example/u/1.png", "https://a.example/u/1.png"],
    ["3", "https://a.example/u/1.png?v=1", "https://a.example/u/1.png?v=3"],
    ["3", "https://a.example/u/1.png?size=64&v=12&vx=1", "https://a.example/u/1.png?size=64&vx=1&v=3"],
    ["2", "https://a.example/avatar#crop", "https://a.example/avatar?v=2#crop"],
  ])("version %s makes %s into %s", (version, url, expected) => {
    if (version !== null) localStorage.setItem(AVATAR_VERSION_KEY, version);
    expect(versionedAvatarUrl(url)).toBe(expected);
  });
});
