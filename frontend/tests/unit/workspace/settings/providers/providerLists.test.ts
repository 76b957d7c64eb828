import { beforeEach, describe, expect, it } from "vitest";
import {
  catalogueRefreshing,
  models,
  openSelection,
  providerSelections,
  providers,
  refreshCatalogue,
  reloadProviderLists,
  resetProviderLists,
  type ProviderListPorts,
} from "../../../../../src/workspace/settings/providers/providerLists";
import type { Model, Provider } from "../../../../../src/workspace/settings/providers/providersModel";
import { RuntimePreferenceSaver, engineConnectionGeneration } from "../../../../../src/workspace/settings/providers/runtimePreferences";

// An engine whose lists the test edits; it logs every call.
function engine() {
  const state = {
    providers: [
      { id: "c1", name: "Mine", kind: "custom", connected: true },
      { id: "anthropic", name: "Anthropic", kind: "builtin", connected: true },
    ] as Provider[],
    models: [{ providerId: "anthropic", modelId: "m1", label: "M1" }] as Model[],
    log: [] as string[],
    selectionAnswers: [] as Array<(v: { models: { id: string; selected: boolean }[] }) => void>,
    holdSelections: false,
  };
  const clone = <T>(v: T): T => JSON.parse(JSON.stringify(v));
  const ports: ProviderListPorts = {
    listProviders: async () => (state.log.push("providers"), { providers: clone(state.providers) }),
    listModels: async () => (state.log.push("models"), { models: clone(state.models) }),
    refreshModels: async ({ force }) => void state.log.push(`refresh:${force}`),
    getProviderModelSelection: (id) => {
      state.log.push(`selection:${id}`);
      if (state.holdSelections) return new Promise((resolve) => state.selectionAnswers.push(resolve));
      return Promise.resolve({ models: [{ id: `${id}-model`, selected: true }] });
    },
  };
  return { state, ports };
}

beforeEach(() => resetProviderLists());

describe("provider lists", () => {
  it("keeps every provider row object when only a model label changed, and fetches no selection", async () => {
    const { state, ports } = engine();
    await reloadProviderLists(ports);
    await openSelection(ports, "c1");
    const rows = providers();
    state.log.length = 0;
    state.models[0]!.label = "M1 (new)";
    expect(await reloadProviderLists(ports)).toBe(false);
    expect(providers()).toBe(rows);
    expect(providers()[0]).toBe(rows[0]);
    expect(models()[0]!.label).toBe("M1 (new)");
    expect(state.log.sort()).toEqual(["models", "providers"]);
  });

  it("refetches each open selection once when the provider list changed, dropping vanished providers", async () => {
    const { state, ports } = engine();
    state.providers.push({ id: "c2", name: "Other", kind: "custom", connected: true });
    await reloadProviderLists(ports);
    await openSelection(ports, "c1");
    await openSelection(ports, "c2");
    const unchanged = providers()[0];
    state.log.length = 0;
    state.providers = state.providers.filter((p) => p.id !== "c2");
    state.providers[1]!.connected = false;
    expect(await reloadProviderLists(ports)).toBe(true);
    expect(state.log.filter((c) => c.startsWith("selection"))).toEqual(["selection:c1"]);
    expect(Object.keys(providerSelections())).toEqual(["c1"]);
    expect(providers()[0]).toBe(unchanged);
  });

  it("keeps only the newest selection answer of a provider", async () => {
    const { state, ports } = engine();
    await reloadProviderLists(ports);
    state.holdSelections = true;
    const first = openSelection(ports, "c1");
    const second = openSelection(ports, "c1");
    state.selectionAnswers[1]!({ models: [{ id: "new", selected: true }] });
    state.selectionAnswers[0]!({ models: [{ id: "old", selected: false }] });
    await Promise.all([first, second]);
    expect(providerSelections().c1?.map((m) => m.id)).toEqual(["new"]);
  });

  it("runs one catalogue refresh at a time", async () => {
    const { state, ports } = engine();
    const running = refreshCatalogue(ports);
    expect(catalogueRefreshing()).toBe(true);
    expect(await refreshCatalogue(ports)).toBe(false);
    expect(await running).toBe(true);
    expect(catalogueRefreshing()).toBe(false);
    expect(state.log.filter((c) => c.startsWith("refresh"))).toEqual(["refresh:true"]);
  });
});

describe("runtime preferences", () => {
  it("sends nothing after the engine address changed, and one save at a time", async () => {
    const sent: unknown[] = [];
    let address = "http://127.0.0.1:4000";
    const generation = () => engineConnectionGeneration(address);
    let release = () => {};
    let hold = true;
    const put = (body: Record<string, string | boolean>) => {
      sent.push(body);
      return hold ? new Promise<{ settings: object }>((resolve) => (release = () => resolve({ settings: {} }))) : Promise.resolve({ settings: {} });
    };
    const saver = new RuntimePreferenceSaver(
      { put, generation },
      generation(),
    );
    const first = saver.save("extendedContext", "true");
    expect(await saver.save("cacheWarming", "idle")).toEqual({ kind: "busy" });
    hold = false;
    release();
    expect((await first).kind).toBe("saved");
    expect(sent).toEqual([{ extendedContext: true }]);
    address = "http://127.0.0.1:4001";
    expect(await saver.save("openaiTier", "flex")).toEqual({ kind: "connectionChanged" });
    expect(sent).toHaveLength(1);
    saver.loaded(generation());
    expect((await saver.save("openaiTier", "flex")).kind).toBe("saved");
    expect(sent.at(-1)).toEqual({ openaiTier: "flex" });
  });
});
