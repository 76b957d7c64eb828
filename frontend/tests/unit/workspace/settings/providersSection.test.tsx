// @vitest-environment jsdom
// The providers section against the fake engine: its layout from the engine's lists, the first
// load's error row, and the custom provider form's checks before any request.
import { fireEvent, screen, waitFor } from "@solidjs/testing-library";
import { describe, expect, it } from "vitest";
import { LIMIT, useProvidersSection } from "./providersFixture";

const { fakes, open } = useProvidersSection(() =>
  fakes().control("engine", "composer", {
    providers: [
      { id: "vuzadi", name: "Zuvi AI", kind: "vuzadi", connected: true },
      { id: "openai-codex", name: "Codex", kind: "builtin", connected: true, authType: "oauth", auth: { oauthSupported: true, apiKeySupported: true } },
      { id: "deepseek", name: "DeepSeek", kind: "builtin", connected: false, auth: { apiKeySupported: true } },
      { id: "groq", name: "Groq", kind: "builtin", connected: false },
    ],
    models: [{ providerId: "openai-codex", modelId: "gpt-x", label: "GPT X", capabilities: { contextLimit: 128000 }, maxContextWindow: 1048576 }],
  }).then(() => undefined),
);
const sent = async (path: string) => (await fakes().requests("engine")).filter((r) => r.path === path);

describe("providers section", () => {
  // First in the file: no earlier mount sequence can still finish a load behind it.
  it("shows the error row when the first load fails", async () => {
    await fakes().control("engine", "script", { method: "GET", path: "/agent/providers", times: 5, status: 500, body: { error: { code: "boom", message: "引擎拒绝" } } });
    open();
    await screen.findByText("加载失败：引擎拒绝", {}, LIMIT);
  });

  it("shows recommended providers in order, the other providers behind the toggle and the models table", async () => {
    const { container } = open();
    await waitFor(() => expect(container.querySelector('[data-model="openai-codex/gpt-x"]')).not.toBeNull(), LIMIT);
    const recommended = [...container.querySelectorAll("[data-provider]")].map((row) => row.getAttribute("data-provider"));
    expect(recommended).toEqual(["deepseek", "openai-codex"]);
    expect(container.querySelector('[data-model="openai-codex/gpt-x"] [data-model-context]')!.textContent).toBe("128k / 最大容量 1M");
    expect([...container.querySelectorAll("[data-model-group]")].map((g) => g.getAttribute("data-model-group"))).toEqual(["vuzadi", "openai-codex"]);
    fireEvent.click(container.querySelector("[data-add-more]")!);
    expect(container.querySelector('[data-provider="groq"]')).not.toBeNull();
  });

  it("refuses a Base URL without a scheme before any request, and sends a valid form", async () => {
    const { container } = open();
    await waitFor(() => expect(container.querySelector("[data-add-custom]")).not.toBeNull(), LIMIT);
    fireEvent.click(container.querySelector("[data-add-custom]")!);
    const inputs = container.querySelectorAll<HTMLInputElement>("[data-custom-form] input");
    fireEvent.input(inputs[1]!, { target: { value: "api.example.com/v1" } });
    fireEvent.input(inputs[2]!, { target: { value: "sk-1" } });
    fireEvent.click(container.querySelector("[data-custom-save]")!);
    await screen.findByText("请填写以 http:// 或 https:// 开头的地址和 API Key", {}, LIMIT);
    expect(await sent("/agent/providers/custom")).toHaveLength(0);
    fireEvent.input(inputs[1]!, { target: { value: "https://api.example.com/v1" } });
    fireEvent.click(container.querySelector("[data-custom-save]")!);
    await waitFor(async () => expect(await sent("/agent/providers/custom")).toHaveLength(1), LIMIT);
    expect((await sent("/agent/providers/custom"))[0]!.body).toEqual({ name: "default", baseUrl: "https://api.example.com/v1", apiKey: "sk-1", api: "openai-completions" });
    await waitFor(() => expect(container.querySelector('[data-custom-provider="custom-1"]')).not.toBeNull(), LIMIT);
  });

  it("manages the API keys: refuses bad keys unsent, adds, renames, activates and deletes on a second click", async () => {
    const pool = (id: string, label: string | null, isCurrent: boolean) => ({ id, label, preview: `sk-…${id}`, isCurrent, addedAt: Date.UTC(2026, 2, 7, 12) });
    await fakes().control("engine", "providers", { apiKeys: { deepseek: { current: "k1", keys: [pool("k1", "主账号", true), pool("k2", null, false)] } } });
    const { container } = open();
    await waitFor(() => expect(container.querySelector('[data-provider="deepseek"] > button')).not.toBeNull(), LIMIT);
    fireEvent.click(container.querySelector('[data-provider="deepseek"] > button')!);
    await waitFor(() => expect(container.querySelector('[data-api-key="k2"]')).not.toBeNull(), LIMIT);
    const row = (id: string) => container.querySelector(`[data-api-key="${id}"]`)!;
    expect(row("k1").textContent).toContain("主账号");
    expect(row("k1").textContent).toContain("03-07");
    expect(row("k2").textContent).toContain("未命名");
    const [, keyField] = container.querySelectorAll<HTMLInputElement>("[data-key-add] input");
    const sentTo = async (method: string, path: string) => (await fakes().requests("engine")).filter((r) => r.method === method && r.path === path);

    for (const bad of ["$OPENAI_KEY", "!cmd", "   "]) {
      fireEvent.input(keyField!, { target: { value: bad } });
      fireEvent.click(container.querySelector("[data-key-save]")!);
      expect(container.querySelector("[data-key-error]")?.textContent).toBe("API Key 无效：不能为空、不能换行，也不能以 $ 或 ! 开头");
    }
    fireEvent.input(keyField!, { target: { value: " sk-1 " } });
    fireEvent.click(container.querySelector("[data-key-save]")!);
    await waitFor(async () => expect((await sentTo("POST", "/agent/providers/deepseek/apikey-pool")).map((r) => r.body)).toEqual([{ key: "sk-1" }]), LIMIT);

    fireEvent.click(row("k2").querySelector("[data-key-rename]")!);
    const editor = row("k2").querySelector<HTMLInputElement>("[data-key-rename-input]")!;
    editor.value = "备用";
    fireEvent.keyDown(editor, { key: "Enter" });
    await waitFor(async () => expect((await sentTo("PATCH", "/agent/providers/deepseek/apikey-pool/k2")).map((r) => r.body)).toEqual([{ label: "备用" }]), LIMIT);
    await waitFor(() => expect(row("k2").textContent).toContain("备用"), LIMIT);

    fireEvent.click(row("k2").querySelector("[data-key-activate]")!);
    await waitFor(async () => expect(await sentTo("POST", "/agent/providers/deepseek/apikey-pool/k2/activate")).toHaveLength(1), LIMIT);
    await waitFor(() => expect(row("k1").querySelector("[data-key-activate]")).not.toBeNull(), LIMIT);

    fireEvent.click(row("k1").querySelector("[data-key-delete]")!);
    expect(row("k1").querySelector("[data-key-delete]")!.textContent).toBe("确认删除?");
    expect(await sentTo("DELETE", "/agent/providers/deepseek/apikey-pool/k1")).toHaveLength(0);
    fireEvent.click(row("k1").querySelector("[data-key-delete]")!);
    await waitFor(() => expect(container.querySelector('[data-api-key="k1"]')).toBeNull(), LIMIT);
    expect(await sentTo("DELETE", "/agent/providers/deepseek/apikey-pool/k1")).toHaveLength(1);
  });
});
