// @vitest-environment jsdom
// The providers section's model management against the fake engine: custom providers (refresh
// one at a time, model selection writes, delete), the manual models dialog, the memory model
// card and the runtime preferences with their engine-connection check.
import { fireEvent, waitFor } from "@solidjs/testing-library";
import { describe, expect, it } from "vitest";
import { adoptEnginePort } from "../../../../src/foundation/bridge";
import { reloadProviders } from "../../../../src/foundation/engine";
import { LIMIT, useProvidersSection } from "./providersFixture";

const section = useProvidersSection(async () => {
  await fakes().control("engine", "composer", {
    providers: [
      { id: "vuzadi", name: "Zuvi AI", kind: "vuzadi", connected: true },
      { id: "openai-codex", name: "Codex", kind: "builtin", connected: true, authType: "oauth", auth: { oauthSupported: true } },
      { id: "c1", name: "Mine", kind: "custom", connected: true, models: ["m1"] },
      { id: "c2", name: "Lab", kind: "custom", connected: true, models: [] },
    ],
    models: [],
  });
  await fakes().control("engine", "providers", {
    remoteModels: { c1: [{ id: "m1", label: "Model One" }, { id: "m2" }], c2: [{ id: "x1" }] },
    selections: { c1: { m1: true, m2: false } },
  });
});
const { fakes, sent, open } = section;
const toasts = section.shownToasts;

/** Opens a settings dropdown and picks the option with that text. */
function choose(trigger: Element, text: string) {
  fireEvent.click(trigger);
  const option = [...trigger.parentElement!.parentElement!.querySelectorAll('[role="option"]')].find((o) => o.textContent?.trim() === text);
  if (!option) throw new Error(`no option ${text}`);
  fireEvent.click(option);
}

describe("custom providers", () => {
  it("writes a model's selection with every box held meanwhile, and puts a refused change back", async () => {
    const { $, $$ } = open();
    await waitFor(() => expect($('[data-custom-provider="c1"] [data-custom-toggle]')).not.toBeNull(), LIMIT);
    fireEvent.click($('[data-custom-provider="c1"] [data-custom-toggle]')!);
    await waitFor(() => expect($("[data-custom-selection-count]")?.textContent).toBe("已选 1/2"), LIMIT);
    const box = (id: string) => $<HTMLInputElement>(`[data-selection-model="${id}"]`)!;

    fireEvent.click(box("m2"));
    expect($$<HTMLInputElement>("[data-selection-model]").every((b) => b.disabled)).toBe(true);
    expect($("[data-custom-selection-count]")!.textContent).toBe("已选 2/2");
    await waitFor(() => expect(box("m2").disabled).toBe(false), LIMIT);
    expect((await sent("PUT", "/agent/providers/c1/model-selection")).map((r) => r.body)).toEqual([{ modelId: "m2", selected: true }]);
    // The offered models changed the provider list, so the open selection was fetched once more.
    await waitFor(async () => expect(await sent("GET", "/agent/providers/c1/model-selection")).toHaveLength(2), LIMIT);

    await fakes().control("engine", "script", { method: "PUT", path: "/agent/providers/c1/model-selection", times: 1, status: 500, body: { error: { code: "boom", message: "写入被拒" } } });
    fireEvent.click(box("m1"));
    expect(box("m1").checked).toBe(false);
    await waitFor(() => expect(toasts()).toContain("写入被拒"), LIMIT);
    expect(box("m1").checked).toBe(true);
    expect($("[data-custom-selection-count]")!.textContent).toBe("已选 2/2");
  });

  it("refreshes one provider at a time and deletes on a second click", async () => {
    const { $ } = open();
    await waitFor(() => expect($('[data-custom-provider="c2"] [data-custom-refresh]')).not.toBeNull(), LIMIT);
    const refresh = (id: string) => $<HTMLButtonElement>(`[data-custom-provider="${id}"] [data-custom-refresh]`)!;
    fireEvent.click(refresh("c2"));
    expect(refresh("c1").disabled).toBe(true);
    fireEvent.click(refresh("c1"));
    await waitFor(() => expect(toasts()).toContain("新增 1 个模型"), LIMIT);
    expect(await sent("POST", "/agent/providers/c1/models-refresh")).toHaveLength(0);
    await waitFor(() => expect(refresh("c1").disabled).toBe(false), LIMIT);
    fireEvent.click(refresh("c1"));
    await waitFor(() => expect(toasts()).toContain("没有新模型"), LIMIT);

    const remove = () => $('[data-custom-provider="c2"] [data-custom-delete]')!;
    fireEvent.click(remove());
    expect(remove().textContent).toBe("确认删除?");
    expect(await sent("POST", "/agent/providers/c2/disconnect")).toHaveLength(0);
    fireEvent.click(remove());
    await waitFor(() => expect($('[data-custom-provider="c2"]')).toBeNull(), LIMIT);
    expect(await sent("POST", "/agent/providers/c2/disconnect")).toHaveLength(1);
  });
});

describe("manual models dialog", () => {
  it("checks the form before sending, adds a model, applies a reference and deletes on a second click", async () => {
    const { $ } = open();
    await waitFor(() => expect($('[data-provider="openai-codex"] > button')).not.toBeNull(), LIMIT);
    fireEvent.click($('[data-provider="openai-codex"] > button')!);
    fireEvent.click($('[data-manual-models="openai-codex"]')!);
    await waitFor(() => expect($("[data-manual-form]")).not.toBeNull(), LIMIT);
    expect($('[role="dialog"]')!.getAttribute("aria-label")).toBe("手动添加模型 · Codex");
    await waitFor(() => expect(document.activeElement?.hasAttribute("data-manual-model-id")).toBe(true), LIMIT);
    const field = (label: string) => $<HTMLInputElement>(`[data-manual-form] input[aria-label="${label}"]`)!;
    const path = "/agent/providers/openai-codex/additional-models";

    for (const [id, context, error] of [
      ["  ", "", "请填写模型 ID"],
      ["my-model", "12.5", "上下文长度和最大输出须为正整数"],
      ["my-model", "0", "上下文长度和最大输出须为正整数"],
    ]) {
      fireEvent.input(field("模型 ID"), { target: { value: id } });
      fireEvent.input(field("上下文长度"), { target: { value: context } });
      fireEvent.click($("[data-manual-save]")!);
      expect($("[data-manual-error]")?.textContent).toBe(error);
    }
    expect(await sent("POST", path)).toHaveLength(0);
    fireEvent.input(field("模型 ID"), { target: { value: " my-model " } });
    fireEvent.input(field("上下文长度"), { target: { value: "200000" } });
    fireEvent.click($('[data-manual-form] [role="switch"][title="推理"]')!);
    const listsBefore = (await sent("GET", "/agent/providers")).length;
    fireEvent.click($("[data-manual-save]")!);
    await waitFor(() => expect($("[data-manual-dialog]")).toBeNull(), LIMIT);
    expect((await sent("POST", path)).map((r) => r.body)).toEqual([
      { modelId: "my-model", templateModelId: "ref-large", label: "my-model", reasoning: true, vision: false, contextWindow: 200000 },
    ]);
    expect(toasts()).toContain("模型已添加");
    expect((await sent("GET", "/agent/providers")).length).toBeGreaterThan(listsBefore);

    fireEvent.click($('[data-manual-models="openai-codex"]')!);
    await waitFor(() => expect($('[data-manual-configured="my-model"]')?.textContent).toContain("low / medium / high"), LIMIT);
    choose($("[data-manual-template]")!, "参考小模型");
    fireEvent.click($('[data-manual-configured="my-model"] [data-manual-apply]')!);
    await waitFor(async () => expect((await sent("PATCH", path)).map((r) => r.body)).toEqual([{ modelId: "my-model", templateModelId: "ref-small" }]), LIMIT);
    const remove = () => $('[data-manual-configured="my-model"] [data-manual-remove]')!;
    await waitFor(() => expect((remove() as HTMLButtonElement).disabled).toBe(false), LIMIT);
    fireEvent.click(remove());
    expect(remove().textContent).toBe("确认删除?");
    fireEvent.click(remove());
    await waitFor(() => expect($("[data-manual-dialog]")!.textContent).toContain("还没有手动添加的模型"), LIMIT);
    expect((await sent("DELETE", path)).map((r) => r.body)).toEqual([{ modelId: "my-model" }]);
  });
});

describe("provider rows", () => {
  it("keep what they have open when a reload changes their provider", async () => {
    const { $ } = open();
    await waitFor(() => expect($('[data-provider="openai-codex"] > button')).not.toBeNull(), LIMIT);
    fireEvent.click($('[data-provider="openai-codex"] > button')!);
    await waitFor(() => expect($('[data-manual-models="openai-codex"]')).not.toBeNull(), LIMIT);
    await fakes().control("engine", "composer", {
      providers: [
        { id: "vuzadi", name: "Zuvi AI", kind: "vuzadi", connected: true },
        { id: "openai-codex", name: "Codex Pro", kind: "builtin", connected: true, authType: "oauth", auth: { oauthSupported: true } },
        { id: "c1", name: "Mine", kind: "custom", connected: true, models: ["m1"] },
      ],
    });
    await reloadProviders();
    await waitFor(() => expect($('[data-provider="openai-codex"] > button')!.textContent).toContain("Codex Pro"), LIMIT);
    expect($('[data-provider="openai-codex"] > button')!.getAttribute("aria-expanded")).toBe("true");
    expect($('[data-manual-models="openai-codex"]')).not.toBeNull();
    expect($('[data-custom-provider="c2"]')).toBeNull();
  });
});

describe("cloud provider card", () => {
  it("shows the signed-in user's avatar from the account service, versioned, and the e-mail", async () => {
    window.__ZUVI_DESKTOP__ = { ...window.__ZUVI_DESKTOP__, accountBaseUrl: "https://account.example" };
    localStorage.setItem("zuvi:avatar-version", "4");
    await fetch(`${fakes().addresses.engine!.url}/agent/settings`, {
      method: "PUT",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ vuzadi: { user: { avatar: "https://cdn.example/avatars/42.png?v=1", email: "li@example.com" } } }),
    });
    const { $ } = open();
    await waitFor(() => expect($("[data-cloud-avatar]")).not.toBeNull(), LIMIT);
    expect($("[data-cloud-avatar]")!.getAttribute("src")).toBe("https://account.example/api/v1/public/users/42/avatar?v=4");
    expect($("[data-cloud-provider]")!.textContent).toContain("li@example.com");
  });
});

describe("memory model and runtime preferences", () => {
  it("writes the memory model one at a time and shows the engine's answer", async () => {
    await fakes().control("engine", "memory", { memoryLlm: { model: null, available: [{ id: "deepseek-v4-pro", label: "DeepSeek V4 Pro" }, { id: "glm-5", label: "GLM 5" }] } });
    const { $ } = open();
    await waitFor(() => expect($("[data-memory-model]")?.textContent).toBe("引擎默认"), LIMIT);
    choose($("[data-memory-model]")!, "GLM 5");
    expect(($("[data-memory-model]") as HTMLButtonElement).disabled).toBe(true);
    await waitFor(() => expect($("[data-memory-model]")!.textContent).toBe("GLM 5"), LIMIT);
    expect((await sent("PUT", "/agent/memory")).map((r) => r.body)).toEqual([{ memoryLlmModel: "glm-5" }]);
    expect(toasts()).toContain("已保存，重启会话后生效");
    expect(($("[data-memory-model]") as HTMLButtonElement).disabled).toBe(false);
  });

  it("loads the runtime preferences when opened, saves one at a time and sends nothing once the engine moved", async () => {
    const { $, $$ } = open();
    await waitFor(() => expect($("[data-runtime-toggle]")).not.toBeNull(), LIMIT);
    const path = "/agent/settings/model-runtime";
    expect(await sent("GET", path)).toHaveLength(0);
    fireEvent.click($("[data-runtime-toggle]")!);
    await waitFor(() => expect($('[data-runtime-key="openaiTier"]')).not.toBeNull(), LIMIT);
    expect(await sent("GET", path)).toHaveLength(1);
    const row = (key: string) => $(`[data-runtime-key="${key}"]`)!;
    expect(row("googleTier").querySelector("[data-runtime-invalid]")?.textContent).toBe("已保存的值无效，引擎按默认处理");
    expect(row("openaiTier").querySelector("[data-runtime-invalid]")).toBeNull();

    choose(row("openaiTier").querySelector("[data-settings-dropdown]")!, "弹性");
    expect($$<HTMLButtonElement>("[data-runtime-preferences] [data-settings-dropdown]").every((d) => d.disabled)).toBe(true);
    await waitFor(() => expect(row("openaiTier").querySelector<HTMLButtonElement>("[data-settings-dropdown]")!.disabled).toBe(false), LIMIT);
    choose(row("extendedContext").querySelector("[data-settings-dropdown]")!, "开启");
    await waitFor(async () => expect((await sent("PUT", path)).map((r) => r.body)).toEqual([{ openaiTier: "flex" }, { extendedContext: true }]), LIMIT);
    expect(toasts()).toContain("已保存");

    // The shell moved this window to another engine address.
    const address = fakes().addresses.engine!.url;
    adoptEnginePort(address.replace("127.0.0.1", "localhost"));
    try {
      await waitFor(() => expect(row("cacheWarming").querySelector<HTMLButtonElement>("[data-settings-dropdown]")!.disabled).toBe(false), LIMIT);
      choose(row("cacheWarming").querySelector("[data-settings-dropdown]")!, "空闲时");
      await waitFor(() => expect($("[data-runtime-connection-changed]")?.textContent).toContain("引擎连接已变化"), LIMIT);
      expect($('[data-runtime-key="cacheWarming"]')).toBeNull();
      expect(await sent("PUT", path)).toHaveLength(2);
    } finally {
      adoptEnginePort(address);
    }
  });
});
