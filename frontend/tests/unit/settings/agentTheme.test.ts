// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { loadImportedThemes, resetAgentThemeForTests, selectAgentTheme } from "../../../src/foundation/settings/agentTheme";
import { resolveAgentTheme, type ImportedTheme } from "../../../src/foundation/settings/agentThemeResolve";
import { useSettingsEngine, type SettingsEngine } from "../../../src/foundation/settings/engine";
import { PALETTES, withAlpha } from "../../../src/foundation/settings/palettes";
import { setThemePreference } from "../../../src/foundation/settings/shellTheme";
import { getSetting, resetSettingsStoreForTests } from "../../../src/foundation/settings/store";
import { resetToastsForTests, toastList } from "../../../src/foundation/ui/toast";
import { FakeSettingsEngine } from "../support/fakeEngine";

const lightPack: ImportedTheme = {
  id: "sunrise",
  status: "ok",
  base: "light",
  tokens: {
    global: { bg: "#FAFAF5", "bg-elevated": "#FFFFFF", "bg-inset": "#F0F0EA", accent: "#2563EB", fg: "#111111", "fg-muted": " ", radius: "4px" },
    semantic: {},
  },
};

describe("agent theme resolution", () => {
  it.each([
    ["dark", "dark", "charcoal"],
    ["light", "light", "white"],
    ["high-contrast-light", "light", "high-contrast"],
    ["high-contrast-dark", "dark", "high-contrast"],
    ["", "light", "white"],
    ["system", "dark", "charcoal"],
    ["missing-pack", "dark", "charcoal"],
  ] as const)("maps %j under %s to %s", (id, base, family) => {
    const theme = resolveAgentTheme(id, base, []);
    expect(theme.id).toBe(family);
    expect(theme.tokens).toEqual(PALETTES[family][base]);
  });

  it("shows a light pack under a dark shell as the dark default, keeping the pack's id", () => {
    const theme = resolveAgentTheme("sunrise", "dark", [lightPack]);
    expect(theme.id).toBe("sunrise");
    expect(theme.tokens).toEqual(PALETTES.charcoal.dark);
    expect(theme.brand).toBe("#A855F7");
  });

  it("lays a pack's tokens over the default variant of its own base", () => {
    const theme = resolveAgentTheme("sunrise", "light", [lightPack]);
    expect(theme.tokens).toMatchObject({
      base: "#FAFAF5",
      elevated: "#FFFFFF",
      panel: "#F0F0EA",
      panel2: PALETTES.white.light.panel2,
      accent: "#2563EB",
      accentSoft: PALETTES.white.light.accentSoft,
      accentDim: "rgba(37, 99, 235, .14)",
      selection: "rgba(37, 99, 235, .32)",
      fg: "#111111",
      muted: PALETTES.white.light.muted,
      radius: "4px",
    });
  });

  it("uses an ok pack without tokens as the default variant under its id, and a broken one not at all", () => {
    expect(resolveAgentTheme("bare", "light", [{ id: "bare", status: "ok", base: "light" }]).id).toBe("bare");
    expect(resolveAgentTheme("bad", "light", [{ id: "bad", status: "error", tokens: {} }]).id).toBe("white");
  });

  it.each([
    ["#A855F7", 0.14, "rgba(168, 85, 247, .14)"],
    ["#000000", 1, "rgba(0, 0, 0, 1)"],
    ["#abc", 0.5, null],
  ] as const)("writes %s at %s as %s", (hex, alpha, expected) => {
    expect(withAlpha(hex, alpha)).toBe(expected);
  });
});

describe("selected agent theme", () => {
  let engine: FakeSettingsEngine;
  let previous: SettingsEngine;
  const root = document.documentElement;

  beforeEach(() => {
    localStorage.clear();
    resetSettingsStoreForTests();
    resetAgentThemeForTests();
    resetToastsForTests();
    engine = new FakeSettingsEngine();
    previous = useSettingsEngine(engine);
    setThemePreference("dark");
  });
  afterEach(() => {
    useSettingsEngine(previous);
    resetAgentThemeForTests();
  });

  it("writes the variables and follows the shell theme", () => {
    selectAgentTheme("aurora-blue");
    expect(root.getAttribute("data-tovu-agent-theme")).toBe("aurora-blue");
    expect(root.getAttribute("data-tovu-agent-theme-base")).toBe("dark");
    expect(root.style.getPropertyValue("--ma-base")).toBe("#131A24");
    expect(root.style.getPropertyValue("--ma-brand")).toBe("#4C9BFF");
    setThemePreference("eye-care");
    expect(root.getAttribute("data-tovu-agent-theme-base")).toBe("light");
    expect(root.style.getPropertyValue("--ma-panel-2")).toBe("#C4CEDD");
    expect(root.style.getPropertyValue("--ma-brand")).toBe("#2563EB");
  });

  it("reverts a pack that disappeared, with a warning, and stores the revert", async () => {
    engine.themes = { themes: [] };
    selectAgentTheme("gone");
    await loadImportedThemes();
    expect(toastList().map((toast) => [toast.level, toast.text])).toEqual([["warning", "所选主题已被删除或已损坏，已恢复为默认主题"]]);
    expect(engine.settings).toEqual({ display: { theme: "system" } });
    expect(root.getAttribute("data-tovu-agent-theme")).toBe("charcoal");
  });

  it("reverts a pack without tokens to its base and keeps a usable pack", async () => {
    engine.themes = { themes: [{ id: "bare", status: "ok", base: "light" }, lightPack] };
    selectAgentTheme("bare");
    await loadImportedThemes();
    expect(getSetting("display.theme")).toBe("light");
    resetToastsForTests();
    selectAgentTheme("sunrise");
    await loadImportedThemes(true);
    expect(toastList()).toEqual([]);
    expect(root.getAttribute("data-tovu-agent-theme")).toBe("sunrise");
  });

  it("keeps the previous list when the engine fails", async () => {
    engine.themes = { themes: [lightPack] };
    await loadImportedThemes();
    vi.spyOn(engine, "listThemes").mockRejectedValueOnce(new Error("down"));
    expect(await loadImportedThemes(true)).toEqual([lightPack]);
  });
});
