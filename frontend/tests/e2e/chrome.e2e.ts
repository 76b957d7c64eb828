import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { FAKE_SHELL_BRIDGE } from "../support/fakeServices";
import { skipStartupSplash, useTestBed } from "./support/browser";

// Set to write the README's theme screenshots into docs/ (they are otherwise only checked).

describe("window chrome in Chromium with the fake shell bridge", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true });

  async function openInShell(theme: string): Promise<Page> {
    const page = await bed.newPage();
    await page.setViewportSize({ width: 960, height: 600 });
    await page.addInitScript(({ preference, daemonUrl, engineUrl }) => {
      localStorage.setItem("zuvi.theme.preference", preference);
      (window as unknown as Record<string, unknown>).__ZUVI_DESKTOP__ = { engineUrl, daemonUrl };
      // The window starts restored; toggling maximise makes it report maximised from then on.
      (window as unknown as Record<string, unknown>).__ZUVI_FAKE_SHELL_PRESET__ = {
        answers: {
          "plugin:window|is_fullscreen": false,
          "plugin:window|is_maximized": false,
          "plugin:window|toggle_maximize": () => {
            const fake = (window as unknown as { __ZUVI_FAKE_SHELL__: { answers: Record<string, unknown> } }).__ZUVI_FAKE_SHELL__;
            fake.answers["plugin:window|is_maximized"] = true;
            return null;
          },
        },
      };
    }, { preference: theme, ...bed.serviceUrls() });
    await page.addInitScript({ path: FAKE_SHELL_BRIDGE });
    await skipStartupSplash(page);
    await bed.openWorkspace(page);
    return page;
  }

  it("shows three controls, and maximise turns into restore once the window reports maximised", async () => {
    const page = await openInShell("dark");
    const controls = page.getByRole("group", { name: "窗口控制" }).getByRole("button");
    expect(await controls.evaluateAll((buttons) => buttons.map((b) => b.getAttribute("aria-label")))).toEqual(["最小化", "最大化", "关闭"]);
    expect(await page.evaluate(() => [...document.body.classList].sort())).toEqual(
      expect.arrayContaining(["zuvi-frameless-window", "zuvi-window-platform-linux"]),
    );
    await page.getByRole("button", { name: "最大化" }).click();
    await page.getByRole("button", { name: "还原" }).waitFor();
    expect(await page.evaluate(() => document.body.classList.contains("zuvi-window-expanded"))).toBe(true);
    const calls = await page.evaluate(() =>
      (window as unknown as { __ZUVI_FAKE_SHELL__: { calls: Array<{ cmd?: string }> } }).__ZUVI_FAKE_SHELL__.calls.map((c) => c.cmd),
    );
    expect(calls).toContain("plugin:window|toggle_maximize");
    // The drag region leaves the controls free.
    const drag = await page.locator("[data-zuvi-drag-region]").boundingBox();
    expect(drag?.width).toBe(960 - 138);
    await page.close();
  });

  it.each(["dark", "light"])("renders the %s theme", async (theme) => {
    const page = await openInShell(theme);
    const [background, text] = await page.evaluate(() => {
      const frame = getComputedStyle(document.querySelector(".tovu-agent")!);
      return [frame.backgroundColor, frame.color];
    });
    expect([background, text]).toEqual(theme === "dark" ? ["rgb(26, 26, 29)", "rgb(237, 237, 242)"] : ["rgb(224, 224, 226)", "rgb(23, 23, 28)"]);
    await page.close();
  });
});
