// Which section a settings address shows, and the tool switches' read and write rules.
import { describe, expect, it } from "vitest";
import { en } from "../../../../src/foundation/i18n/en";
import { zh } from "../../../../src/foundation/i18n/zh";
import { resolveSettingsSection, SETTINGS_SECTION_IDS, settingsParameterOfPath } from "../../../../src/workspace/settings/sectionTable";
import { effectiveToolValue, TOOL_TABLE, writeToolValue } from "../../../../src/workspace/settings/toolsModel";
import { readHeadlessPolicy, readPermissionMode, ruleMatchText } from "../../../../src/workspace/settings/permissionsModel";

const tool = (id: string) => TOOL_TABLE.find((entry) => entry.id === id)!;

describe("settings section of an address", () => {
  it.each([
    ["/settings/directConnect", "mobile"],
    ["/settings/unknown", "providers"],
    ["/settings", "providers"],
    ["/settings/", "providers"],
    ["/settings/memory", "memory"],
    ["/agent/settings/tools?x=1", "tools"],
    ["/settings/toString", "providers"],
    ["/settings/constructor", "providers"],
    ["/settings/%E0%A4", "providers"],
  ])("%s shows %s", (path, section) => {
    expect(resolveSettingsSection(settingsParameterOfPath(path))).toBe(section);
  });
});

describe("names", () => {
  it("has a zh and en name for every section and a label and tip for every tool", () => {
    const camel = (id: string) => id.replace(/_([a-z])/g, (_, letter: string) => letter.toUpperCase());
    const keys = [
      ...SETTINGS_SECTION_IDS.map((id) => `settings.nav.${id}`),
      ...TOOL_TABLE.flatMap((entry) => [`settings.tools.label.${camel(entry.id)}`, `settings.tools.tip.${camel(entry.id)}`]),
    ];
    for (const table of [zh, en] as Array<Record<string, string>>) expect(keys.filter((key) => !table[key])).toEqual([]);
  });
});

describe("tool switches", () => {
  it.each([
    ["checkpoint under its old key", { rewind: true }, "checkpoint", true],
    ["true beats false across keys", { rewind: true, checkpoint: false }, "checkpoint", true],
    ["unset checkpoint", undefined, "checkpoint", true],
    ["unset github", undefined, "github", false],
    ["find stored auto", { find: "auto" }, "find", "auto"],
    ["find unset takes our default", {}, "find", false],
    ["auto on a tool without it", { bash: "auto" }, "bash", true],
    ["a non-object store", ["bash"], "bash", true],
  ])("%s", (_name, stored, id, expected) => {
    expect(effectiveToolValue(stored, tool(id))).toBe(expected);
  });

  it.each([
    ["off drops the old key", { rewind: true }, "checkpoint", false, { checkpoint: false }],
    ["on again removes the setting", { checkpoint: false }, "checkpoint", true, undefined],
    ["github on", {}, "github", true, { github: true }],
    ["find off is its default", { find: "auto" }, "find", false, undefined],
    ["bash off", undefined, "bash", false, { bash: false }],
    ["others are kept", { bash: false, rewind: true }, "checkpoint", false, { bash: false, checkpoint: false }],
  ])("%s", (_name, stored, id, value, expected) => {
    expect(writeToolValue(stored, tool(id), value as boolean)).toEqual(expected);
  });

  it("never changes the stored object it was given", () => {
    const stored = { rewind: true, bash: false };
    writeToolValue(stored, tool("checkpoint"), false);
    expect(stored).toEqual({ rewind: true, bash: false });
  });
});

describe("permission settings as read", () => {
  it.each([
    ["ask", "yolo"],
    [undefined, "yolo"],
    ["write", "write"],
    ["always-ask", "always-ask"],
  ])("mode %s reads as %s", (stored, mode) => expect(readPermissionMode(stored)).toBe(mode));

  it("reads the headless policy and a rule's match text", () => {
    expect([readHeadlessPolicy("allow-read"), readHeadlessPolicy("allow"), readHeadlessPolicy(undefined)]).toEqual(["allow-read", "deny", "deny"]);
    expect([ruleMatchText({ pathPattern: "src/**", cmdPattern: "git *" }), ruleMatchText({ cmdPattern: "git *" }), ruleMatchText({})]).toEqual(["src/**", "git *", "—"]);
  });
});
