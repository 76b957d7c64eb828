// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useSettingsEngine, type SettingsEngine } from "../../../src/foundation/settings/engine";
import {
  displayLanguage,
  getSetting,
  loadSettings,
  putSetting,
  putSettingsBatch,
  resetSettingsStoreForTests,
  SETTINGS_LOCAL_CACHE_KEY,
  settingsStore,
} from "../../../src/foundation/settings/store";
import { FakeSettingsEngine } from "../support/fakeEngine";

let engine: FakeSettingsEngine;
let previous: SettingsEngine;

beforeEach(() => {
  localStorage.clear();
  resetSettingsStoreForTests();
  engine = new FakeSettingsEngine();
  previous = useSettingsEngine(engine);
});

afterEach(() => {
  useSettingsEngine(previous);
  vi.restoreAllMocks();
});

const cached = () => JSON.parse(localStorage.getItem(SETTINGS_LOCAL_CACHE_KEY) ?? "null");

describe("settings store", () => {
  it("starts from the cached object and falls back to it when the engine is away", async () => {
    localStorage.setItem(SETTINGS_LOCAL_CACHE_KEY, JSON.stringify({ display: { theme: "paper" } }));
    resetSettingsStoreForTests();
    expect(getSetting("display.theme")).toBe("paper");
    engine.failGet = true;
    expect(await loadSettings()).toEqual({ display: { theme: "paper" } });
  });

  it("shares one load and caches its answer", async () => {
    engine.settings = { display: { language: "en" } };
    const spy = vi.spyOn(engine, "getSettings");
    const [a, b] = await Promise.all([loadSettings(), loadSettings()]);
    expect(a).toBe(b);
    expect(spy).toHaveBeenCalledTimes(1);
    expect(cached()).toEqual({ display: { language: "en" } });
    await loadSettings();
    expect(spy).toHaveBeenCalledTimes(1);
    await loadSettings(true);
    expect(spy).toHaveBeenCalledTimes(2);
  });

  it("keeps both of two concurrent changes", async () => {
    engine.settings = { keep: 1 };
    await Promise.all([putSetting("display.theme", "paper"), putSetting("display.language", "en")]);
    expect(engine.settings).toEqual({ keep: 1, display: { theme: "paper", language: "en" } });
    expect(settingsStore()).toEqual(engine.settings);
  });

  it("writes dotted paths over values that are not objects, and records a chosen default model", async () => {
    engine.settings = { display: "old", list: [1, 2] };
    await putSettingsBatch({ "display.theme": "dawn", "vuzadi.defaultModel": "m-1" });
    expect(engine.settings).toEqual({
      display: { theme: "dawn" },
      list: [1, 2],
      vuzadi: { defaultModel: "m-1", defaultModelSelection: { source: "user", value: "m-1" } },
    });
    expect(getSetting("list.0")).toBeUndefined();
    expect(getSetting("display.theme.deeper")).toBeUndefined();
  });

  it("after a failed read applies the change only in this window", async () => {
    engine.settings = { display: { theme: "matte" }, other: "engine" };
    await loadSettings();
    engine.settings.other = "changed elsewhere";
    engine.failGet = true;
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await putSetting("display.language", "en");
    expect(engine.puts).toEqual([]);
    expect(engine.settings.other).toBe("changed elsewhere");
    expect(getSetting("display.language")).toBe("en");
    expect(warn).toHaveBeenCalled();
    await expect(putSetting("display.language", "zh", { strict: true })).rejects.toThrow("ECONNREFUSED");
  });

  it("after a failed write keeps the sent object locally, or rethrows when strict", async () => {
    engine.failPut = true;
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await putSetting("display.theme", "paper");
    expect(getSetting("display.theme")).toBe("paper");
    expect(cached()).toEqual({ display: { theme: "paper" } });
    expect(warn).toHaveBeenCalledWith("[agent] settings PUT 失败，仅本地生效:", expect.any(Error));
    await expect(putSetting("display.theme", "dawn", { strict: true })).rejects.toThrow("HTTP 500");
    // A failed batch does not stall the ones queued after it.
    engine.failPut = false;
    await putSetting("display.theme", "white");
    expect(engine.settings).toEqual({ display: { theme: "white" } });
  });

  it.each([
    [undefined, "zh"],
    ["en", "en"],
    ["zh", "zh"],
    ["fr", "zh"],
    [42, "zh"],
  ])("shows language %j as %s", async (stored, expected) => {
    engine.settings = stored === undefined ? {} : { display: { language: stored } };
    await loadSettings(true);
    expect(displayLanguage()).toBe(expected);
  });
});
