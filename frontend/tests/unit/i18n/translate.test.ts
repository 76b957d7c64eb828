// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { currentLanguage, setLanguage } from "../../../src/foundation/i18n/language";
import { fillPlaceholders, translate } from "../../../src/foundation/i18n/translate";
import { useSettingsEngine } from "../../../src/foundation/settings/engine";
import { getSetting } from "../../../src/foundation/settings/store";
import { FakeSettingsEngine } from "../support/fakeEngine";

describe("translate", () => {
  beforeEach(() => {
    useSettingsEngine(new FakeSettingsEngine());
  });
  afterEach(async () => {
    await setLanguage("zh");
  });

  it("follows the current language and falls back to the key", async () => {
    expect(translate("window.minimize")).toBe("最小化");
    await setLanguage("en");
    expect(currentLanguage()).toBe("en");
    expect(translate("window.minimize")).toBe("Minimize");
    expect(translate("no.such.key")).toBe("no.such.key");
    await setLanguage("zh");
    expect(translate("no.such.key")).toBe("no.such.key");
  });

  it("stores the language as a display setting", async () => {
    await setLanguage("en");
    expect(getSetting("display.language")).toBe("en");
  });

  it.each([
    ["{count} of {count}", { count: 3 }, "3 of 3"],
    ["{count} left", { other: "x" }, "{count} left"],
    ["{a} and {b}", { a: 1 }, "1 and {b}"],
    ["no placeholders", undefined, "no placeholders"],
  ])("fills %j with %j", (text, values, expected) => {
    expect(fillPlaceholders(text, values)).toBe(expected);
  });
});
