import { describe, expect, it } from "vitest";
import {
  LEGACY_MARKER_V1,
  LEGACY_MARKER_V2,
  agentRouteFixup,
  migrateLegacyStorage,
  windowKindOf,
  type KeyValueStorage,
} from "../../../src/app";

class MemoryStorage implements KeyValueStorage {
  constructor(readonly map = new Map<string, string>()) {}
  get length() {
    return this.map.size;
  }
  key(index: number) {
    return [...this.map.keys()][index] ?? null;
  }
  getItem(key: string) {
    return this.map.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    this.map.set(key, value);
  }
  removeItem(key: string) {
    this.map.delete(key);
  }
}

const NOW = new Date("2026-01-02T03:04:05.000Z");

function migrated(entries: Record<string, string>): Record<string, string> {
  const storage = new MemoryStorage(new Map(Object.entries(entries)));
  migrateLegacyStorage(storage, () => NOW);
  const result = Object.fromEntries(storage.map);
  delete result[LEGACY_MARKER_V1];
  delete result[LEGACY_MARKER_V2];
  return result;
}

describe("legacy storage migration", () => {
  it.each([
    ["moves an agent queue key and drops the old one", { "tovu:agent-queue:s1": "q" }, { "zuvi:agent-queue:s1": "q" }],
    ["moves both named agent keys", { "tovu:agent-settings": "s", "tovu:agent-home-selection": "h" }, { "zuvi:agent-settings": "s", "zuvi:agent-home-selection": "h" }],
    ["keeps a first-pass copy under its old name", { "tovu:theme": "dark" }, { "tovu:theme": "dark", "zuvi:theme": "dark" }],
    ["renames every letter case it knows", { "Tovu.Size": "1", "TOVU_X": "2" }, { "Tovu.Size": "1", "Zuvi.Size": "1", "TOVU_X": "2", "ZUVI_X": "2" }],
    ["leaves a key whose new name would not differ", { "ToVu-odd": "v" }, { "ToVu-odd": "v" }],
    ["never overwrites a value the new name already holds", { "tovu:theme": "old", "zuvi:theme": "new" }, { "tovu:theme": "old", "zuvi:theme": "new" }],
    ["rewrites the update command in prompt configurations", { "tovu:prompt-configs": '["update-tovu","x update-tovu"]' }, { "tovu:prompt-configs": '["update-tovu","x update-tovu"]', "zuvi:prompt-configs": '["update-zuvi","x update-zuvi"]' }],
    ["leaves the update command alone elsewhere", { "tovu:notes": "update-tovu" }, { "tovu:notes": "update-tovu", "zuvi:notes": "update-tovu" }],
  ])("%s", (_name, before, after) => {
    expect(migrated(before)).toEqual(after);
  });

  it("runs each pass once, stamping its marker with the time", () => {
    const storage = new MemoryStorage(new Map([["tovu:theme", "dark"]]));
    migrateLegacyStorage(storage, () => NOW);
    expect(storage.getItem(LEGACY_MARKER_V1)).toBe(NOW.toISOString());
    expect(storage.getItem(LEGACY_MARKER_V2)).toBe(NOW.toISOString());
    storage.setItem("tovu:later", "x");
    storage.setItem("tovu:agent-queue:s2", "q");
    migrateLegacyStorage(storage, () => NOW);
    expect(storage.getItem("zuvi:later")).toBeNull();
    expect(storage.getItem("tovu:agent-queue:s2")).toBe("q");
  });

  it("with only the first marker the move pass still runs and overwrites the copy", () => {
    const storage = new MemoryStorage(new Map([
      [LEGACY_MARKER_V1, "then"],
      ["tovu:agent-groups:w", "legacy"],
      ["zuvi:agent-groups:w", "copied"],
    ]));
    migrateLegacyStorage(storage, () => NOW);
    expect(Object.fromEntries(storage.map)).toEqual({
      [LEGACY_MARKER_V1]: "then",
      [LEGACY_MARKER_V2]: NOW.toISOString(),
      "zuvi:agent-groups:w": "legacy",
    });
  });

  it("ends quietly when storage fails", () => {
    const storage = new MemoryStorage(new Map([["tovu:theme", "dark"]]));
    storage.setItem = () => {
      throw new Error("QuotaExceededError");
    };
    expect(() => migrateLegacyStorage(storage)).not.toThrow();
    expect(() => migrateLegacyStorage(null)).not.toThrow();
  });
});

describe("window kind and the agent route", () => {
  it.each([
    ["", "/", "#/x", { kind: "main" }, "/agent#/x"],
    ["", "/index.html", "", { kind: "main" }, "/agent"],
    ["?a=1", "/agents", "", { kind: "main" }, "/agent"],
    ["", "/agent", "#/s/1", { kind: "main" }, null],
    ["", "/agent/settings", "", { kind: "main" }, null],
    ["?popout-window=popout%3Atab-1&x=2", "/app", "#/a", { kind: "popout", label: "popout:tab-1" }, null],
    ["?popout-window=tab-1", "/", "", { kind: "main" }, "/agent"],
  ])("search %j at %s%s", (search, path, hash, kind, target) => {
    const found = windowKindOf(search);
    expect(found).toEqual(kind);
    expect(agentRouteFixup(found, path, hash)).toBe(target);
  });
});
