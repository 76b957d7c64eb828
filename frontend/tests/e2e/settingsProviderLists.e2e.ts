import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { saveScreenshot } from "./support/browser";
import { useProvidersSectionBed } from "./support/providersSection";

// The providers section's lists in the built app against the fake engine: a pushed change of the
// providers reloads the open section once, and the models table, a custom provider's model
// selection and the runtime preferences as a user sees them in both themes.
describe("providers section lists in Chromium", () => {
  const { bed, openSection } = useProvidersSectionBed(async (bed) => {
    await bed.fakes.control("engine", "composer", {
      providers: [
        { id: "vuzadi", name: "Zuvi AI", kind: "vuzadi", connected: true },
        { id: "deepseek", name: "DeepSeek", kind: "builtin", connected: true, auth: { apiKeySupported: true, apiKeyConfigured: true } },
        { id: "c1", name: "公司网关", kind: "custom", connected: true, models: ["qwen-max"] },
      ],
      models: [
        { providerId: "vuzadi", modelId: "zv-fast", label: "Zuvi Fast", capabilitySource: "declared", capabilities: { vision: true, reasoningLevels: ["low", "medium", "high"], contextLimit: 128000 }, maxContextWindow: 1048576 },
        { providerId: "deepseek", modelId: "deepseek-chat", label: "DeepSeek Chat", capabilitySource: "unknown" },
        { providerId: "c1", modelId: "qwen-max", label: "通义千问 Max", capabilitySource: "declared", capabilities: { vision: false, reasoningLevels: [], contextLimit: 32768 } },
      ],
    });
    await bed.fakes.control("engine", "providers", {
      remoteModels: { c1: [{ id: "qwen-max", label: "通义千问 Max" }, { id: "qwen-plus", label: "通义千问 Plus" }, { id: "qwen-vl" }] },
      selections: { c1: { "qwen-max": true, "qwen-plus": false, "qwen-vl": false } },
    });
  });

  async function openProviders(theme: string): Promise<Page> {
    const page = await openSection(theme, { height: 1400 });
    await page.locator('[data-model-group="c1"]').waitFor();
    return page;
  }
  const engineCalls = async (method: string, path: string) => (await bed.fakes.requests("engine")).filter((r) => r.method === method && r.path === path);
  const push = (data: Record<string, unknown>) => bed.fakes.control("engine", "push", { data: { ts: Date.now(), ...data } });

  it("reloads the open section once when the engine announces a change of the providers", async () => {
    const page = await openProviders("dark");
    // The section's mount sequence ends with a reload after the catalogue refresh (the home
    // model picker has loaded the lists before).
    const reloadAfterRefresh = async () => {
      const log = await bed.fakes.requests("engine");
      const refresh = log.findIndex((r) => r.method === "POST" && r.path === "/agent/models/refresh");
      return refresh >= 0 && log.slice(refresh).some((r) => r.method === "GET" && r.path === "/agent/providers");
    };
    await expect.poll(reloadAfterRefresh).toBe(true);
    const before = (await engineCalls("GET", "/agent/providers")).length;
    await expect.poll(async () => ((await bed.fakes.control("engine", "state", undefined, "GET")) as { streams: number }).streams).toBeGreaterThan(0);

    await bed.fakes.control("engine", "composer", {
      providers: [
        { id: "vuzadi", name: "Zuvi AI", kind: "vuzadi", connected: true },
        { id: "deepseek", name: "DeepSeek", kind: "builtin", connected: true, auth: { apiKeySupported: true, apiKeyConfigured: true } },
        { id: "c1", name: "公司网关（新）", kind: "custom", connected: true, models: ["qwen-max"] },
      ],
    });
    await push({ type: "config.updated", key: "providers" });
    await page.locator('[data-custom-provider="c1"]', { hasText: "公司网关（新）" }).waitFor();
    // A later event is handled after it: once its reload of the settings shows, any second
    // reload of the providers would have been asked for too.
    const settingsBefore = (await engineCalls("GET", "/agent/settings")).length;
    await push({ type: "config.updated", key: "settings" });
    await expect.poll(async () => (await engineCalls("GET", "/agent/settings")).length).toBeGreaterThan(settingsBefore);
    expect(await engineCalls("GET", "/agent/providers")).toHaveLength(before + 1);
    await page.close();
  });

  it.each(["dark", "light"])("shows the models table, a custom provider's selection and the runtime preferences in the %s theme", async (theme) => {
    const page = await openProviders(theme);
    const zuvi = page.locator('[data-model="vuzadi/zv-fast"]');
    expect(await zuvi.locator("[data-model-context]").textContent()).toBe("128k / 最大容量 1M");
    expect(await zuvi.textContent()).toContain("3 档推理");
    expect(await page.locator('[data-model="deepseek/deepseek-chat"] [data-model-context]').textContent()).toBe("能力待确认");
    expect(await page.locator("[data-model-group]").evaluateAll((groups) => groups.map((g) => g.getAttribute("data-model-group")))).toEqual(["vuzadi", "c1", "deepseek"]);

    await page.locator('[data-custom-provider="c1"] [data-custom-toggle]').click();
    await expect.poll(() => page.locator("[data-custom-selection-count]").textContent()).toBe("已选 1/3");
    await page.locator("[data-runtime-toggle]").click();
    await page.locator('[data-runtime-key="googleTier"] [data-runtime-invalid]').waitFor();
    await page.locator("[data-memory-model]").waitFor();
    await saveScreenshot(page, `settings-provider-lists-${theme}`);

    await bed.fakes.control("engine", "providers", { additional: { deepseek: { templates: [{ modelId: "deepseek-chat", label: "DeepSeek Chat" }], models: [{ id: "deepseek-v4-exp", thinking: { efforts: ["low", "high"] } }] } } });
    await page.locator('[data-provider="deepseek"] > button').click();
    await page.locator('[data-manual-models="deepseek"]').click();
    await page.locator('[data-manual-configured="deepseek-v4-exp"]').waitFor();
    await page.waitForFunction(() =>
      document.getAnimations().every((a) => (a as CSSAnimation).animationName !== "tovu-dialog-zoom" || a.playState !== "running"),
    );
    await saveScreenshot(page, `settings-manual-models-${theme}`);
    await page.close();
  });
});
