// @vitest-environment jsdom
// The personalization section against the fake engine: what a stored value shows, what each
// change sends, and what a refused change leaves on screen.
import { cleanup, configure, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { afterEach, describe, expect, it } from "vitest";
import { settingsLoaded } from "../../../../src/foundation/settings/store";
import { resetToastsForTests, toastList } from "../../../../src/foundation/ui/toast";
import { PersonalizationSection } from "../../../../src/workspace/settings/personalization/PersonalizationSection";
import { useSettingsEngine } from "./settingsEngine";

// Each wait spans engine or daemon round trips, which take longer on a loaded machine.
configure({ asyncUtilTimeout: 5000 });

const fakes = useSettingsEngine();
afterEach(() => {
  cleanup();
  resetToastsForTests();
});

const sent = async (method: string, path: string) => (await fakes.requests("engine")).filter((r) => r.method === method && r.path === path).map((r) => r.body as any);
const putSettings = (settings: unknown) =>
  fetch(`${fakes.addresses.engine!.url}/agent/settings`, { method: "PUT", headers: { "content-type": "application/json" }, body: JSON.stringify(settings) });
const auxConfig = (config: unknown) => fakes.control("engine", "composer", { auxConfig: config });
const trigger = (selector: string) => document.querySelector(`${selector} [data-settings-dropdown]`) as HTMLButtonElement;
const found = <T extends Element>(selector: string) =>
  waitFor(() => {
    const element = document.querySelector<T>(selector);
    if (!element) throw new Error(`${selector} not shown`);
    return element;
  });
/** Renders the section and waits for its own settings read, which would otherwise land on top of a
 * write made before it answers. */
const open = async () => {
  render(() => <PersonalizationSection />);
  await waitFor(() => expect(settingsLoaded()).toBe(true));
};
const choose = async (selector: string, option: string) => {
  fireEvent.click(trigger(selector));
  fireEvent.click(await screen.findByRole("option", { name: option }));
};

// Several engine or daemon round trips per test: room for a loaded machine.
describe("personalization section", { timeout: 30_000 }, () => {
  it("shows an unknown stored thinking level as max and stores a chosen one", async () => {
    await putSettings({ vuzadi: { defaultThinkingLevel: "extreme" } });
    await open();
    await waitFor(() => expect(trigger("[data-default-thinking]").textContent).toBe("最高"));
    await choose("[data-default-thinking]", "低");
    await waitFor(async () => expect((await sent("PUT", "/agent/settings")).at(-1)?.vuzadi?.defaultThinkingLevel).toBe("low"));
  });

  it("sends null for the engine's default auxiliary model and puts a refused choice back", async () => {
    await auxConfig({ model: "zv-lite", tts: { voice: "warm" }, ttsDigest: { contextScope: "last" } });
    render(() => <PersonalizationSection />);
    await waitFor(() => expect(trigger('[data-aux-field="model"]').textContent).toBe("Zuvi Lite"));
    expect(trigger('[data-aux-field="voice"]').textContent).toBe("温暖");
    await choose('[data-aux-field="model"]', "默认（引擎）");
    await waitFor(async () => expect(await sent("PUT", "/agent/aux/config")).toEqual([{ model: null }]));
    expect(trigger('[data-aux-field="model"]').textContent).toBe("默认（引擎）");

    await fakes.control("engine", "script", { method: "PUT", path: "/agent/aux/config", times: 1, status: 500, body: { error: { code: "aux.bad", message: "引擎拒绝" } } });
    await choose('[data-aux-field="asr"]', "识别一号");
    await waitFor(() => expect(toastList().some((toast) => toast.text.includes("引擎拒绝"))).toBe(true));
    expect(trigger('[data-aux-field="asr"]').textContent).toBe("默认（引擎）");
    expect((await sent("PUT", "/agent/aux/config")).at(-1)).toEqual({ asr: { model: "asr-1" } });
  });

  it("stores the trimmed industry once when Enter leaves the field", async () => {
    await open();
    const field = await found<HTMLInputElement>('[data-persona-field="persona.industry"]');
    field.focus();
    fireEvent.input(field, { target: { value: "  金融科技  " } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(document.activeElement).not.toBe(field);
    await waitFor(async () => expect((await sent("PUT", "/agent/settings")).map((body) => body.persona?.industry)).toEqual(["金融科技"]));
    expect(field.value).toBe("金融科技");
    // Leaving it again unchanged stores nothing: the next write is the thinking level's alone.
    field.focus();
    field.blur();
    await choose("[data-default-thinking]", "低");
    await waitFor(async () => expect((await sent("PUT", "/agent/settings")).length).toBe(2));
    expect((await sent("PUT", "/agent/settings")).at(-1)?.vuzadi?.defaultThinkingLevel).toBe("low");
  });

  it("sends null for a cleared narration prompt and restores a refused scope", async () => {
    await auxConfig({ ttsDigest: { systemPrompt: "旧提示", contextScope: "last" } });
    render(() => <PersonalizationSection />);
    fireEvent.click(await screen.findByText("口播提示词"));
    const prompt = await found<HTMLTextAreaElement>("[data-tts-prompt]");
    await waitFor(() => expect(prompt.value).toBe("旧提示"));
    fireEvent.input(prompt, { target: { value: "   " } });
    fireEvent.click(document.querySelector("[data-tts-prompt-save]")!);
    await waitFor(async () => expect(await sent("PUT", "/agent/aux/config")).toEqual([{ ttsDigest: { systemPrompt: null } }]));
    await waitFor(() => expect(toastList().map((toast) => toast.text)).toContain("口播提示词已保存"));

    await fakes.control("engine", "script", { method: "PUT", path: "/agent/aux/config", times: 1, status: 500, body: { error: { code: "aux.bad", message: "引擎拒绝" } } });
    await choose("[data-tts-scope]", "整个会话");
    await waitFor(() => expect(toastList().some((toast) => toast.text.includes("引擎拒绝"))).toBe(true));
    expect(trigger("[data-tts-scope]").textContent).toBe("最后一条回复（默认）");
  });

  it("says when the engine has no home recommendation settings, and saves them once it has", async () => {
    render(() => <PersonalizationSection />);
    await screen.findByText("当前引擎尚不支持首页推荐配置，请更新后重试");
    await auxConfig({ homeInsights: { systemPrompt: null, enabled: true } });
    fireEvent.click(screen.getByText("重新读取"));
    const prompt = await found<HTMLTextAreaElement>("[data-insights-prompt]");
    expect(prompt.value).toBe("什么任务没做完，什么是必须要知道的，遗漏了什么，你可以试试做什么");
    fireEvent.input(prompt, { target: { value: " 只看今天的会话 " } });
    fireEvent.click(document.querySelector("[data-insights-enabled]")!);
    fireEvent.click(document.querySelector("[data-insights-save]")!);
    await waitFor(() => expect(toastList().map((toast) => toast.text)).toContain("已保存，下次整理首页推荐时生效"));
    await waitFor(() => expect((document.querySelector("[data-insights-restore]") as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(document.querySelector("[data-insights-restore]")!);
    await waitFor(async () =>
      expect(await sent("PUT", "/agent/aux/config")).toEqual([
        { homeInsights: { systemPrompt: "只看今天的会话", enabled: false } },
        { homeInsights: { systemPrompt: null } },
      ]),
    );
    await waitFor(() => expect(prompt.value).toBe("什么任务没做完，什么是必须要知道的，遗漏了什么，你可以试试做什么"));
  });
});
