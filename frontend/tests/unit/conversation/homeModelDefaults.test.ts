// Home model defaults per workspace against the fake daemon and engine: seeding from the old
// global selection, fallbacks, compare-and-set saves between two windows, stale reads, and the
// rules for resolving the default-model setting and thinking levels.
import { createSignal } from "solid-js";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { groupModelsByProvider, pickThinkingLevel, type CatalogModel } from "../../../src/conversation/homeModel/catalog";
import { resolveDefaultModelSetting } from "../../../src/conversation/homeModel/defaultModelSetting";
import { createHomeSelection, LEGACY_SELECTION_KEY, workspaceSelectionKey, type KeyValueStore } from "../../../src/conversation/homeModel/homeSelection";
import { createWorkspaceDefaultsClient } from "../../../src/conversation/homeModel/workspaceDefaults";
import { startFakeServices, type FakeServices } from "../../support/fakeServices";

let fakes: FakeServices;

beforeAll(async () => {
  fakes = await startFakeServices(["engine", "daemon"]);
});
afterAll(() => fakes?.stop());
beforeEach(async () => {
  await fakes.control("engine", "reset", {});
  await fakes.control("daemon", "reset", {});
});

function memoryStorage(): KeyValueStore & { entries: Map<string, unknown> } {
  const entries = new Map<string, unknown>();
  return {
    entries,
    read: (key) => (entries.has(key) ? structuredClone(entries.get(key)) : null),
    write: (key, value) => void entries.set(key, structuredClone(value)),
    remove: (key) => void entries.delete(key),
  };
}

/** One window's home selection: the real HTTP clients, a storage the windows may share. */
function windowSelection(storage: KeyValueStore, workspace: string | null, settings: unknown = {}) {
  const daemon = fakes.addresses.daemon!;
  const engine = fakes.addresses.engine!.url;
  const [current, setCurrent] = createSignal<string | null>(workspace);
  const selection = createHomeSelection({
    defaults: createWorkspaceDefaultsClient((path, init = {}) =>
      fetch(`${daemon.url}${path}`, { ...init, headers: { ...(init.headers as Record<string, string>), "X-Zuvi-Local-Token": daemon.localToken } }),
    ),
    listProviders: () => fetch(`${engine}/agent/providers`).then((response) => response.json()),
    listModels: () => fetch(`${engine}/agent/models`).then((response) => response.json()),
    settings: () => settings,
    currentWorkspace: current,
    storage,
    now: () => 1_700_000_000_000,
  });
  return { selection, setCurrent };
}

const daemonCalls = async (path: string) =>
  (await fakes.requests("daemon")).filter((r) => r.path === path && r.method !== "OPTIONS").map((r) => r.body);
const pick = (s: ReturnType<typeof windowSelection>["selection"]) => [s.selection(), s.thinking()];

describe("workspace defaults", () => {
  it("a legacy selection seeds the first workspace once and is removed; the next workspace takes the first vuzadi model", async () => {
    const storage = memoryStorage();
    storage.write(LEGACY_SELECTION_KEY, { selection: { providerId: "openai", modelId: "gpt-x" }, thinkingLevel: "xhigh" });
    const { selection, setCurrent } = windowSelection(storage, "/ws/A");
    expect(await selection.loadModelCatalog()).toBe("ready");
    await selection.loadWorkspaceDefault("/ws/A");
    expect(pick(selection)).toEqual([{ providerId: "openai", modelId: "gpt-x" }, "xhigh"]);
    expect(selection.homeSelectionReady()).toBe(true);
    expect(storage.entries.has(LEGACY_SELECTION_KEY)).toBe(false);
    expect(storage.read(workspaceSelectionKey("/ws/A"))).toEqual({ selection: { providerId: "openai", modelId: "gpt-x" }, thinkingLevel: "xhigh" });

    setCurrent("/ws/B");
    await selection.loadWorkspaceDefault("/ws/B");
    expect(pick(selection)).toEqual([{ providerId: "vuzadi", modelId: "zv-fast" }, "high"]);
    expect(selection.homeSelectionReady()).toBe(true);

    // A second window on A reads the seeded default and seeds nothing.
    const other = windowSelection(memoryStorage(), "/ws/A").selection;
    await other.loadModelCatalog();
    await other.loadWorkspaceDefault("/ws/A");
    expect(pick(other)).toEqual([{ providerId: "openai", modelId: "gpt-x" }, "xhigh"]);
    expect(await daemonCalls("/sysapp/model-selection/workspace/seed")).toEqual([
      { workspace: "/ws/A", model: { providerId: "openai", modelId: "gpt-x" }, thinkingLevel: "xhigh" },
    ]);
    const announced = await daemonCalls("/sysapp/model-selection/current");
    expect(announced.at(-1)).toEqual({ model: { providerID: "openai", modelID: "gpt-x" }, variant: "xhigh", syncTs: 1_700_000_000_000 });
  });

  it("of two windows saving, the second is refused and adopts the first one's choice", async () => {
    const first = windowSelection(memoryStorage(), "/ws/A").selection;
    const second = windowSelection(memoryStorage(), "/ws/A").selection;
    for (const window of [first, second]) {
      await window.loadModelCatalog();
      await window.loadWorkspaceDefault("/ws/A");
    }
    first.selectHomeModel("openai", "gpt-x");
    await first.whenSaved();
    second.selectHomeModel("vuzadi", "zv-lite");
    expect(second.selection()).toEqual({ providerId: "vuzadi", modelId: "zv-lite" });
    await second.whenSaved();
    // zv-lite offers no levels, so the second window had switched to "off"; the first kept "high".
    expect(pick(second)).toEqual([{ providerId: "openai", modelId: "gpt-x" }, "high"]);
    expect(second.homeSelectionReady()).toBe(true);
    expect(second.homeSelectionError()).toBeNull();
    const saves = await daemonCalls("/sysapp/model-selection/workspace");
    expect(saves.filter(Boolean).map((body) => (body as { baseRevision: number }).baseRevision)).toEqual([0, 0]);
  });

  it("is not ready while a save runs, and a failed save says so", async () => {
    const { selection } = windowSelection(memoryStorage(), "/ws/A");
    await selection.loadModelCatalog();
    await selection.loadWorkspaceDefault("/ws/A");
    await fakes.control("daemon", "script", { method: "PUT", path: "/sysapp/model-selection/workspace", delayMs: 150, times: 1, body: { ok: true, saved: true, current: { model: { providerId: "vuzadi", modelId: "zv-lite" }, thinkingLevel: "off", revision: 1 } } });
    selection.selectHomeModel("vuzadi", "zv-lite");
    expect(selection.homeSelectionReady()).toBe(false);
    await selection.whenSaved();
    expect(selection.homeSelectionReady()).toBe(true);

    await fakes.control("daemon", "script", { method: "PUT", path: "/sysapp/model-selection/workspace", status: 500, times: 1, body: { error: "boom" } });
    selection.selectHomeThinking("off");
    await selection.whenSaved();
    expect(selection.homeSelectionError()).toBe("工作区首页模型与推理强度未保存，请重试");
    expect(selection.homeSelectionReady()).toBe(false);
  });

  it("a late read of the previous workspace changes nothing", async () => {
    const { selection, setCurrent } = windowSelection(memoryStorage(), "/ws/A");
    await selection.loadModelCatalog();
    await fakes.control("daemon", "model-selection", { workspace: "/ws/A", default: { model: { providerId: "openai", modelId: "gpt-x" }, thinkingLevel: "low", revision: 3 } });
    await fakes.control("daemon", "script", { method: "GET", path: "/sysapp/model-selection/workspace", delayMs: 200, times: 1, body: { ok: true, default: { model: { providerId: "openai", modelId: "gpt-x" }, thinkingLevel: "low", revision: 3 } } });
    // The catalog load already asked for A; a forced workspace change overtakes that read.
    const lateRead = selection.loadWorkspaceDefault("/ws/A");
    setCurrent("/ws/B");
    await selection.loadWorkspaceDefault("/ws/B");
    expect(selection.loadedWorkspace()).toBe("/ws/B");
    await lateRead;
    expect(pick(selection)).toEqual([{ providerId: "vuzadi", modelId: "zv-fast" }, "high"]);
    expect(selection.homeSelectionReady()).toBe(true);
  });

  it("a stored default whose model left the catalog blocks sending until another model is chosen", async () => {
    await fakes.control("daemon", "model-selection", { workspace: "/ws/A", default: { model: { providerId: "gone", modelId: "old" }, thinkingLevel: null, revision: 2 } });
    const { selection } = windowSelection(memoryStorage(), "/ws/A");
    await selection.loadModelCatalog();
    await selection.loadWorkspaceDefault("/ws/A");
    expect(selection.homeSelectionError()).toBe("工作区首页默认模型不可用，请重新选择");
    expect(selection.homeSelectionReady()).toBe(false);
    selection.selectHomeModel("openai", "gpt-x");
    await selection.whenSaved();
    expect(selection.homeSelectionError()).toBeNull();
    expect(selection.homeSelectionReady()).toBe(true);
  });

  it("an unreadable answer is a format error; the workspace's local copy stands in", async () => {
    const storage = memoryStorage();
    storage.write(workspaceSelectionKey("/ws/A"), { selection: { providerId: "vuzadi", modelId: "zv-lite" }, thinkingLevel: "off" });
    const { selection } = windowSelection(storage, "/ws/A");
    await fakes.control("daemon", "script", { method: "GET", path: "/sysapp/model-selection/workspace", times: 2, body: "{not json" });
    await selection.loadModelCatalog();
    await selection.loadWorkspaceDefault("/ws/A");
    expect(selection.homeSelectionError()).toBe("工作区首页默认格式无效，请重试");
    expect(pick(selection)).toEqual([{ providerId: "vuzadi", modelId: "zv-lite" }, "off"]);
    expect(selection.homeSelectionReady()).toBe(false);
  });
});

describe("default-model setting, thinking levels and grouping", () => {
  const catalog = [
    { providerId: "acme", modelId: "m1" },
    { providerId: "beta", modelId: "m1" },
    { providerId: "vuzadi", modelId: "m2" },
    { providerId: "beta", modelId: "m2" },
    { providerId: "beta", modelId: "solo" },
  ] as CatalogModel[];
  it.each([
    ["not an object", null, catalog, { status: "error", code: "defaults.invalid" }],
    ["vuzadi not an object", { vuzadi: 3 }, catalog, { status: "error", code: "defaults.invalid" }],
    ["defaultModel not a string", { vuzadi: { defaultModel: 7 } }, catalog, { status: "error", code: "defaults.invalid" }],
    ["no default model", { vuzadi: { defaultThinkingLevel: " high " } }, catalog, { status: "ready", model: null, thinkingLevel: "high" }],
    ["a blank inside", { vuzadi: { defaultModel: "a b" } }, catalog, { status: "error", code: "defaults.invalid" }],
    ["a trailing slash", { vuzadi: { defaultModel: "beta/" } }, catalog, { status: "error", code: "defaults.invalid" }],
    ["no catalog yet", { vuzadi: { defaultModel: "m1" } }, null, { status: "needs-catalog" }],
    ["provider and model", { vuzadi: { defaultModel: "beta/m1" } }, catalog, { status: "ready", model: { providerId: "beta", modelId: "m1" }, thinkingLevel: null }],
    ["at two providers, neither vuzadi", { vuzadi: { defaultModel: "m1" } }, catalog, { status: "error", code: "defaults.unresolved" }],
    ["at two providers, one vuzadi", { vuzadi: { defaultModel: "m2" } }, catalog, { status: "ready", model: { providerId: "vuzadi", modelId: "m2" }, thinkingLevel: null }],
    ["at one provider", { vuzadi: { defaultModel: "solo" } }, catalog, { status: "ready", model: { providerId: "beta", modelId: "solo" }, thinkingLevel: null }],
  ])("%s", (_, settings, models, expected) => {
    expect(resolveDefaultModelSetting(settings, models)).toEqual(expected);
  });

  it.each([
    ["high", ["low", "high"], false, "high"],
    ["off", [], false, "off"],
    [null, ["low", "max", "medium"], false, "max"],
    [null, ["turbo"], false, "off"],
    ["max", ["low", "high"], true, "high"],
  ] as const)("level %s with %j (lenient %s) is %s", (level, levels, lenient, expected) => {
    expect(pickThinkingLevel(level, levels, lenient)).toBe(expected);
  });
  it("an unlisted level fails strictly", () => {
    expect(() => pickThinkingLevel("max", ["low"])).toThrow("工作区首页默认推理档不可用，请重新选择");
  });

  it("groups follow the provider list, leave out disconnected providers and match the search", () => {
    const models = [
      { providerId: "x", modelId: "x1" },
      { providerId: "b", modelId: "b1", label: "Beta One" },
      { providerId: "off", modelId: "o1" },
      { providerId: "a", modelId: "a1" },
    ] as CatalogModel[];
    const providers = [{ id: "a", name: "Alpha" }, { id: "b", name: "Beta" }, { id: "off", name: "Off", connected: false }];
    expect(groupModelsByProvider(models, providers).map((group) => [group.name, group.models.map((model) => model.modelId)])).toEqual([
      ["Alpha", ["a1"]],
      ["Beta", ["b1"]],
      ["x", ["x1"]],
    ]);
    expect(groupModelsByProvider(models, providers, "  BETA ").map((group) => group.providerId)).toEqual(["b"]);
  });
});
