// The memory section's field, bank, phone, export-name and two-click rules.
import { describe, expect, it } from "vitest";
import { bankExportFileName, currentBankName, createTwoClick, isInvitePhone, knobOnBlur, textOnBlur } from "../../../../src/workspace/settings/memoryModel";

describe("memory fields on blur", () => {
  it.each<[string, number | null, unknown]>([
    ["0", 5, { kind: "invalid" }],
    ["abc", 5, { kind: "invalid" }],
    ["-1", null, { kind: "invalid" }],
    ["Infinity", null, { kind: "invalid" }],
    ["", 5, { kind: "save", value: null }],
    [" 7 ", 5, { kind: "save", value: 7 }],
    ["5", 5, { kind: "unchanged" }],
    ["", null, { kind: "unchanged" }],
  ])("knob %j over %j", (text, current, outcome) => expect(knobOnBlur(text, current)).toEqual(outcome));

  it.each<[string, string | null, unknown]>([
    [" /db ", "/db", { kind: "unchanged" }],
    ["", null, { kind: "unchanged" }],
    ["  ", "/db", { kind: "save", value: null }],
    [" /new ", "/db", { kind: "save", value: "/new" }],
  ])("text %j over %j", (text, current, outcome) => expect(textOnBlur(text, current)).toEqual(outcome));
});

describe("memory banks", () => {
  it("names the current bank after the workspace only when scoped per project", () => {
    expect(currentBankName({ scoping: "per-project", bankId: "x" }, "app")).toBe("zad-app");
    expect(currentBankName({ scoping: "per-project" }, "")).toBe("zad");
    expect(currentBankName({ scoping: "global", bankId: " team " }, "app")).toBe("team");
    expect(currentBankName({ scoping: "global", bankId: "  " }, "app")).toBe("zad");
  });

  it.each([
    ["12345", false],
    ["13800138000 ", false],
    ["13800138000-", false],
    ["+86 138-0013 8000", true],
    ["13800138000", true],
  ])("phone %j is accepted: %s", (text, ok) => expect(isInvitePhone(text)).toBe(ok));

  it("names an export after the bank's short name and the local day", () => {
    expect(bankExportFileName("u123:team-notes", new Date(2026, 0, 5, 23, 59))).toBe("memory-team-notes-20260105.json");
  });
});

describe("two-click confirmation", () => {
  it("confirms within the window and only re-arms after it", () => {
    let time = 0;
    const button = createTwoClick(3000, () => time);
    expect(button.press()).toBe(false);
    time = 3100;
    expect(button.armed()).toBe(false);
    expect(button.press()).toBe(false);
    time = 6000;
    expect(button.press()).toBe(true);
    expect(button.armed()).toBe(false);
  });
});
