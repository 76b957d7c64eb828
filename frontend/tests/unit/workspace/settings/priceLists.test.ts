// @vitest-environment jsdom
// The public price lists read from the fake cloud: checked entry by entry, without credentials,
// each with its own time limit, cached for every window under the "rates" lease.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { resetDesktopRuntimeForTests } from "../../../../src/foundation/bridge";
import { loadPriceLists, readBillingPriceList, readModelPricing } from "../../../../src/workspace/settings/usage/priceLists";
import { createUsageCache, createUsageLeases } from "../../../../src/workspace/settings/usage/usageCache";
import { startFakeServices, type FakeServices } from "../../../support/fakeServices";

describe("price lists", () => {
  let fakes: FakeServices;
  beforeAll(async () => {
    fakes = await startFakeServices(["cloud"]);
  });
  afterAll(() => fakes?.stop());
  beforeEach(async () => {
    localStorage.clear();
    resetDesktopRuntimeForTests();
    window.__ZUVI_DESKTOP__ = { accountBaseUrl: fakes.addresses.cloud!.accountBaseUrl };
    await fakes.control("cloud", "reset", {});
  });
  afterEach(() => {
    delete (globalThis as { __ZUVI_DESKTOP__?: unknown }).__ZUVI_DESKTOP__;
  });
  const deps = (timeoutMs = 5_000) => ({ cache: createUsageCache(), leases: createUsageLeases(), timeoutMs });
  const listRequests = async () => (await fakes.requests("cloud")).filter((r) => r.method === "GET" && r.path.includes("/public/"));

  it("keeps valid entries only, trims texts and rejects answers without their lists", () => {
    const pricing = readModelPricing({
      models: [{ id: " m1 ", unit: "token", inputUsdPerMTok: 1, provider: "  ", label: "" }, { id: "" }, "x", { unit: "token" }],
      audioModels: [{ id: "v1", kind: "tts", unit: "character", priceUsdPerUnit: 0.1, params: { label: "朗读" } }],
    });
    expect(pricing.models).toEqual([{ id: "m1", kind: "model", unit: "token", inputUsdPerMTok: 1 }]);
    expect(pricing.audioModels[0]).toMatchObject({ id: "v1", kind: "tts", label: "朗读" });
    const list = readBillingPriceList({ services: [{ service_id: "a", unit_price_ucr: 5, unit_label: "次" }, { unit_price_ucr: 1 }, { service_id: "b", unit_price_ucr: "x" }], rates: { points_per_usd: 100, cny_per_credit: -1 } });
    expect([list.services.map((s) => s.service_id), list.rates]).toEqual([["a"], { points_per_usd: 100 }]);
    expect(() => readModelPricing({ audioModels: [] })).toThrow();
    expect(() => readBillingPriceList({ services: [] })).toThrow();
  });

  it("fails a slow list on its own time limit while the other arrives, and fetches again after the failure", async () => {
    await fakes.control("cloud", "price-lists", { delayMs: { modelPricing: 2_000 } });
    const shared = deps(300);
    const first = await loadPriceLists(false, shared);
    expect(first.modelPricing).toEqual({ kind: "failed", reason: "timeout after 0.3 s" });
    expect(first.priceList.kind).toBe("ready");
    expect((await listRequests()).every((r) => r.headers.authorization === undefined && r.headers.cookie === undefined)).toBe(true);
    // The failure released the lease: the next load asks again and both are then cached.
    await fakes.control("cloud", "price-lists", { delayMs: 0 });
    const second = await loadPriceLists(false, shared);
    expect([second.modelPricing.kind, second.priceList.kind]).toEqual(["ready", "ready"]);
    const before = (await listRequests()).length;
    const third = await loadPriceLists(false, deps());
    expect(third.modelPricing.kind).toBe("ready");
    expect((await listRequests()).length).toBe(before);
  });
});
