import { describe, expect, it } from "vitest";
import { buildAppLink, parseAppLink } from "../../../src/apps/links/appLink";

describe("app links", () => {
  it("builds the canonical link and parses it back to the same parts", () => {
    const href = buildAppLink("notes", "open/today", { b: "2", a: "x y" });
    expect(href).toBe("zuvi-app://notes/open/today?a=x%20y&b=2");
    expect(parseAppLink(href)).toEqual({ appId: "notes", action: "open/today", params: { a: "x y", b: "2" }, href });
  });

  it("encodes the characters URI encoding leaves alone and reads every spelling back canonically", () => {
    const href = buildAppLink("notes", "it's (new)!", { "k*": "a!b" });
    expect(href).toBe("zuvi-app://notes/it%27s%20%28new%29%21?k%2A=a%21b");
    const cases: [string, string][] = [
      ["ZUVI-APP://notes/x", "zuvi-app://notes/x"],
      ["zuvi-app://notes/it's%20(new)!?k*=a!b", href],
      ["zuvi-app://notes/a?q=x+y&flag", "zuvi-app://notes/a?flag=&q=x%20y"],
      ["zuvi-app://My.App_1", "zuvi-app://My.App_1"],
    ];
    for (const [text, canonical] of cases) expect(parseAppLink(text)?.href, text).toBe(canonical);
  });

  it("rejects links that break the grammar", () => {
    const many = Array.from({ length: 65 }, (_, i) => `k${i}=v`).join("&");
    const cases = [
      "zuvi-app://notes/a%2Fb", // an encoded separator
      "zuvi-app://notes/a%5Cb",
      "zuvi-app://notes?a=1", // a query without an action
      `zuvi-app://notes/a?${many}`,
      `zuvi-app://notes/${"a".repeat(16_385 - "zuvi-app://notes/".length)}`,
      "zuvi-app://../auth",
      "zuvi-app://notes/../x",
      "zuvi-app://notes/a/",
      "zuvi-app://notes/%zz",
      "zuvi-app://notes/a?k=1&k=2",
      "zuvi-app://notes/a?__proto__=1",
      "zuvi-app://notes/a b",
      "zuvi-app://notes/a#frag",
      "https://notes/a",
    ];
    for (const text of cases) expect(parseAppLink(text), text.slice(0, 60)).toBeNull();
    expect(parseAppLink(`zuvi-app://notes/a?${many.split("&").slice(0, 64).join("&")}`)).not.toBeNull();
  });

  it("fails to build invalid links with their own messages", () => {
    const cases: [() => string, string][] = [
      [() => buildAppLink("../auth"), "Invalid application id"],
      [() => buildAppLink("notes", "a/../b"), "Invalid application action"],
      [() => buildAppLink("notes", null, { a: "1" }), "Invalid application parameters"],
      [() => buildAppLink("notes", "a", JSON.parse('{"__proto__": "x"}') as Record<string, string>), "Invalid application parameter"],
      [() => buildAppLink("notes", "a", { k: "\u0000" }), "Invalid application parameter"],
      [() => buildAppLink("notes", "a", { k: "x".repeat(4_096), l: "x".repeat(4_096), m: "x".repeat(4_096), n: "x".repeat(4_096) }), "Application link is too long"],
    ];
    for (const [build, message] of cases) expect(build).toThrow(message);
  });
});
