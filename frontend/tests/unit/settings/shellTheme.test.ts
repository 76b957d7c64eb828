// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  applyFontSize,
  FONT_SIZE_PREFERENCE_KEY,
  resolveTheme,
  startFontSizeSync,
  startThemeSync,
  THEME_PREFERENCE_KEY,
} from "../../../src/foundation/settings/shellTheme";
import { installColorScheme, type FakeColorScheme } from "../support/colorScheme";

const root = document.documentElement;
let scheme: FakeColorScheme;
let stops: Array<() => void> = [];

beforeEach(() => {
  localStorage.clear();
  scheme = installColorScheme("light");
});

afterEach(() => {
  for (const stop of stops) stop();
  stops = [];
  scheme.restore();
});

function storageEvent(key: string, value: string | null) {
  if (value === null) localStorage.removeItem(key);
  else localStorage.setItem(key, value);
  window.dispatchEvent(new StorageEvent("storage", { key, newValue: value }));
}

describe("shell theme", () => {
  it("makes a first start dark", () => {
    stops.push(startThemeSync());
    expect(localStorage.getItem(THEME_PREFERENCE_KEY)).toBe("dark");
    expect(root.getAttribute("data-zuvi-theme")).toBe("dark");
    expect(root.getAttribute("data-color-scheme")).toBe("dark");
    expect(root.style.colorScheme).toBe("dark");
  });

  it("follows the system while the preference is system, without a storage change", () => {
    localStorage.setItem(THEME_PREFERENCE_KEY, "system");
    const seen: unknown[] = [];
    const listener = (event: Event) => seen.push((event as CustomEvent).detail);
    window.addEventListener("zuviThemeChanged", listener);
    stops.push(startThemeSync(), () => window.removeEventListener("zuviThemeChanged", listener));
    expect(root.getAttribute("data-zuvi-theme")).toBe("light");
    expect(root.getAttribute("data-zuvi-theme-base")).toBe("system");
    scheme.set("dark");
    expect(root.getAttribute("data-zuvi-theme")).toBe("dark");
    expect(seen).toEqual([
      { preference: "system", resolved: "light" },
      { preference: "system", resolved: "dark" },
    ]);
  });

  it("applies another window's choice from the storage event", () => {
    stops.push(startThemeSync());
    storageEvent(THEME_PREFERENCE_KEY, "eye-care");
    expect(root.getAttribute("data-zuvi-theme-preference")).toBe("eye-care");
    expect(root.getAttribute("data-zuvi-theme")).toBe("light");
    expect(root.getAttribute("data-zuvi-theme-base")).toBe("light");
    storageEvent(THEME_PREFERENCE_KEY, null);
    expect(localStorage.getItem(THEME_PREFERENCE_KEY)).toBe("dark");
  });

  it.each([
    ["high-contrast", "light", "dark"],
    ["eye-care", "dark", "light"],
    ["system", "none", "dark"],
    ["bogus", "light", "light"],
  ] as const)("resolves %s under a %s system to %s", (preference, system, expected) => {
    scheme.set(system);
    expect(resolveTheme(preference)).toBe(expected);
  });
});

describe("font size", () => {
  it("applies the stored size and follows other windows", () => {
    localStorage.setItem(FONT_SIZE_PREFERENCE_KEY, "large");
    stops.push(startFontSizeSync());
    expect(root.getAttribute("data-zuvi-font-size")).toBe("large");
    expect(root.style.getPropertyValue("--vscode-font-size")).toBe("14px");
    expect(root.style.getPropertyValue("--zuvi-font-size")).toBe("14px");
    expect(root.style.getPropertyValue("--zuvi-font-scale")).toBe("1.08");
    storageEvent(FONT_SIZE_PREFERENCE_KEY, "huge");
    expect(root.getAttribute("data-zuvi-font-size")).toBe("default");
    expect(root.style.getPropertyValue("--zuvi-font-size")).toBe("13px");
  });

  it("announces the change", () => {
    let detail: unknown;
    const listener = (event: Event) => (detail = (event as CustomEvent).detail);
    window.addEventListener("zuviFontSizeChanged", listener);
    applyFontSize("extra-large");
    window.removeEventListener("zuviFontSizeChanged", listener);
    expect(detail).toEqual({ preference: "extra-large", px: 15, scale: 1.16 });
  });
});
