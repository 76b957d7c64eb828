// @vitest-environment jsdom
// The display section against the fake engine: the tool-group style (each card previews the
// transcript's group line in its style; cards held while it is stored, a refusal in a toast), the
// notification switches and their texts in both languages, and the preferences a refused write
// puts back.
import { cleanup, configure, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { afterEach, describe, expect, it } from "vitest";
import { setLanguage } from "../../../../src/foundation/i18n/language";
import { settingsLoaded } from "../../../../src/foundation/settings/store";
import { resetToastsForTests, toastList } from "../../../../src/foundation/ui/toast";
import { DisplaySection } from "../../../../src/workspace/settings/display";
import { useSettingsEngine } from "./settingsEngine";

// Each wait spans engine or daemon round trips, which take longer on a loaded machine.
configure({ asyncUtilTimeout: 5000 });

const fakes = useSettingsEngine();
afterEach(async () => {
  cleanup();
  resetToastsForTests();
  await setLanguage("zh");
});

const sent = async (method: string, path: string) => (await fakes.requests("engine")).filter((r) => r.method === method && r.path === path).map((r) => r.body as any);
const card = (style: string) => document.querySelector(`[data-tool-group-style="${style}"]`) as HTMLButtonElement;

// Several engine or daemon round trips per test: room for a loaded machine.
describe("display section", { timeout: 30_000 }, () => {
  it("holds every style card while a style is stored and reports a refusal", async () => {
    await fakes.control("engine", "script", { method: "PUT", path: "/agent/settings/display-style", times: 1, delayMs: 300, body: { display: { toolGroupStyle: "icons" } } });
    render(() => <DisplaySection />);
    // The section's own settings read lands first, so it cannot overwrite the style stored below.
    await waitFor(() => expect(settingsLoaded()).toBe(true));
    expect(card("count").getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(card("icons"));
    expect(["count", "icons", "grouped", "recent"].map((style) => card(style).disabled)).toEqual([true, true, true, true]);
    await waitFor(() => expect(card("icons").getAttribute("aria-pressed")).toBe("true"));
    expect(card("grouped").disabled).toBe(false);
    expect(await sent("PUT", "/agent/settings/display-style")).toEqual([{ style: "icons" }]);

    await fakes.control("engine", "script", { method: "PUT", path: "/agent/settings/display-style", times: 1, status: 500, body: { error: { code: "style.bad", message: "样式无效" } } });
    fireEvent.click(card("recent"));
    await waitFor(() => expect(toastList().some((toast) => toast.level === "error" && toast.text.includes("样式无效"))).toBe(true));
    expect(card("icons").getAttribute("aria-pressed")).toBe("true");
  });

  it.each([
    ["font size", '[data-display-font-size] [data-value="xl"]', () => document.documentElement.classList.contains("tovu-fontsize-m")],
    ["reduced motion", '[data-display-switch="display.reduceMotion"]', () => !document.documentElement.classList.contains("tovu-reduce-motion")],
    ["language", '[data-display-language] [data-value="en"]', () => screen.queryByText("会话结束系统通知") !== null],
  ])("puts the %s back and says so when the engine refuses to store it", async (_name, control, showsStored) => {
    render(() => <DisplaySection />);
    await waitFor(() => expect(settingsLoaded()).toBe(true));
    await fakes.control("engine", "script", { method: "PUT", path: "/agent/settings", times: 1, status: 500, body: { error: { code: "disk", message: "磁盘已满" } } });
    fireEvent.click(document.querySelector(control)!);
    expect(showsStored()).toBe(false);
    await waitFor(() => expect(toastList().map((toast) => [toast.level, toast.text])).toContainEqual(["error", "保存失败：磁盘已满"]));
    expect(showsStored()).toBe(true);
  });

  it("previews every style with the transcript's own group line over the fixed sample", () => {
    render(() => <DisplaySection />);
    const preview = (style: string) => card(style).querySelector<HTMLElement>(`[data-tool-group-preview="${style}"]`)!;
    for (const style of ["count", "icons", "grouped", "recent"]) {
      expect(preview(style).textContent).toContain("读取 8 个文件 · 运行 8 条命令 · 搜索 4 处 · 编辑 4 个文件");
      expect(preview(style).textContent).toContain("+12 −3");
    }
    expect(preview("count").querySelector("[data-group-summary]")!.textContent).toBe("工具调用 24 次");
    expect(preview("recent").querySelector("[data-group-summary]")!.textContent).toBe("修改文件 22 · 搜索代码 23");
    const chips = [...preview("grouped").querySelectorAll<HTMLElement>("[data-tool-count]")].map((chip) => [chip.dataset.toolCount, chip.textContent]);
    expect(chips).toEqual([["read", "8"], ["bash", "8"], ["edit", "4"], ["grep", "4"]]);
    expect(preview("icons").querySelector("[data-group-icons] svg")).not.toBeNull();
  });

  it("stores a notification switch and writes its texts in the display language", async () => {
    render(() => <DisplaySection />);
    const sound = await waitFor(() => {
      const element = document.querySelector('[data-display-switch="notifications.sound"]');
      if (!element) throw new Error("no switch");
      return element as HTMLButtonElement;
    });
    expect(sound.getAttribute("aria-checked")).toBe("true");
    fireEvent.click(sound);
    await waitFor(async () => expect((await sent("PUT", "/agent/settings")).at(-1)?.notifications).toEqual({ sound: false }));
    await waitFor(() => expect(sound.getAttribute("aria-checked")).toBe("false"));
    screen.getByText("会话结束系统通知");
    fireEvent.click(document.querySelector('[data-display-language] [data-value="en"]')!);
    await screen.findByText("Session-end notification");
    screen.getByText("Notify when a session completes or errors (suppressed while focused)");
  });
});
