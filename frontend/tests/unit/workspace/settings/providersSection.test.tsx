// @vitest-environment jsdom
// The providers section against the fake engine: its layout from the engine's lists, the first
// load's error row, and the custom provider form's checks before any request.
import { Route, Router } from "@solidjs/router";
import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { wireFoundationServices } from "../../../../src/app/services";
import { resetSettingsStoreForTests } from "../../../../src/foundation/settings/store";
import "../../../../src/workspace/settings";
import { SettingsPage } from "../../../../src/workspace/settings/SettingsPage";
import { resetProviderLists } from "../../../../src/workspace/settings/providers/providerLists";
import { startFakeServices, type FakeServices } from "../../../support/fakeServices";

let fakes: FakeServices;

beforeAll(async () => {
  fakes = await startFakeServices(["engine"]);
  window.__ZUVI_DESKTOP__ = { engineUrl: fakes.addresses.engine!.url };
  wireFoundationServices();
});
afterAll(() => fakes?.stop());
beforeEach(async () => {
  localStorage.clear();
  resetSettingsStoreForTests();
  resetProviderLists();
  await fakes.control("engine", "reset", {});
  await fakes.control("engine", "composer", {
    providers: [
      { id: "vuzadi", name: "Zuvi AI", kind: "vuzadi", connected: true },
      { id: "openai-codex", name: "Codex", kind: "builtin", connected: true, authType: "oauth", auth: { oauthSupported: true, apiKeySupported: true } },
      { id: "deepseek", name: "DeepSeek", kind: "builtin", connected: false, auth: { apiKeySupported: true } },
      { id: "groq", name: "Groq", kind: "builtin", connected: false },
    ],
    models: [{ providerId: "openai-codex", modelId: "gpt-x", label: "GPT X", capabilities: { contextLimit: 1048576 }, maxContextWindow: 128000 }],
  });
});
afterEach(() => cleanup());

// Generous limits: a loaded 2-core machine runs many of these files at once.
const LIMIT = { timeout: 5000 };
const sent = async (path: string) => (await fakes.requests("engine")).filter((r) => r.path === path);

function open() {
  history.replaceState(null, "", "/agent/settings/providers");
  return render(() => (
    <Router base="/agent">
      <Route path="/settings/:section?" component={(props) => <SettingsPage path={props.location.pathname} />} />
    </Router>
  ));
}

describe("providers section", () => {
  // First in the file: no earlier mount sequence can still finish a load behind it.
  it("shows the error row when the first load fails", async () => {
    await fakes.control("engine", "script", { method: "GET", path: "/agent/providers", times: 5, status: 500, body: { error: { code: "boom", message: "引擎拒绝" } } });
    open();
    await screen.findByText("加载失败：引擎拒绝", {}, LIMIT);
  });

  it("shows recommended providers in order, the other providers behind the toggle and the models table", async () => {
    const { container } = open();
    await waitFor(() => expect(container.querySelector('[data-model="openai-codex/gpt-x"]')).not.toBeNull(), LIMIT);
    const recommended = [...container.querySelectorAll("[data-provider]")].map((row) => row.getAttribute("data-provider"));
    expect(recommended).toEqual(["deepseek", "openai-codex"]);
    expect(container.querySelector('[data-model="openai-codex/gpt-x"]')!.textContent).toContain("1M");
    expect(container.querySelector('[data-model="openai-codex/gpt-x"]')!.textContent).toContain("128k");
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

});
