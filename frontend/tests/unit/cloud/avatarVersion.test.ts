// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { accountApiBaseUrl } from "../../../src/foundation/bridge";
import { AVATAR_VERSION_KEY, bumpAvatarVersion, checkedAvatarUrl, versionedAvatarUrl } from "../../../src/foundation/cloud/avatar";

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

describe("avatar addresses from other users", () => {
  const base = new URL(accountApiBaseUrl());
  it.each([
    ["https://acct/a.png?v=1&x=2", "https://acct/a.png?x=2&v=3"],
    ["/api/v1/public/users/7/avatar", `${base.origin}/api/v1/public/users/7/avatar?v=3`],
    [`http://${base.host}/own.png`, `http://${base.host}/own.png?v=3`],
    ["//x/a.png", null],
    ["http://elsewhere.example/a.png", null],
    ["https://user:pw@acct/a.png", null],
    ["https://acct/a b.png", null],
    ["https://acct\\a.png", null],
    ["javascript:alert(1)", null],
    ["data:image/png;base64,AAAA", null],
    ["   ", null],
  ])("%s loads as %s", (url, expected) => {
    localStorage.setItem(AVATAR_VERSION_KEY, "3");
    expect(checkedAvatarUrl(url)).toBe(expected);
  });

  it("counts the version up from nothing or garbage", () => {
    localStorage.setItem(AVATAR_VERSION_KEY, "junk");
    bumpAvatarVersion();
    bumpAvatarVersion();
    expect(localStorage.getItem(AVATAR_VERSION_KEY)).toBe("2");
  });
});
