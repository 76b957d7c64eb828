import { describe, expect, it } from "vitest";
import { en } from "../../../src/foundation/i18n/en";
import { zh } from "../../../src/foundation/i18n/zh";

const placeholders = (text: string) => new Set([...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]));

describe("zh and en dictionaries", () => {
  it("have the same keys, none of them with an empty text", () => {
    expect(Object.keys(en).sort()).toEqual(Object.keys(zh).sort());
    for (const [key, text] of [...Object.entries(zh), ...Object.entries(en)]) {
      expect(text.trim(), key).not.toBe("");
    }
  });

  it("use the same placeholder names for every key", () => {
    for (const key of Object.keys(zh) as Array<keyof typeof zh>) {
      expect([...placeholders(en[key])].sort(), key).toEqual([...placeholders(zh[key])].sort());
    }
  });

  it("name keys as dot-separated camelCase segments", () => {
    // A segment may also be a stored id or status the engine sends (persona.role.dev_pro).
    for (const key of Object.keys(zh)) expect(key).toMatch(/^[a-z][A-Za-z0-9]*(\.[a-z0-9][A-Za-z0-9_]*)+$/);
  });
});
