import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { announceServices, skipStartupSplash, useTestBed } from "./support/browser";

const rootAttribute = (page: Page, name: string) => page.evaluate((n) => document.documentElement.getAttribute(n), name);
const rootVariable = (page: Page, name: string) =>
  page.evaluate((n) => document.documentElement.style.getPropertyValue(n), name);

describe("themes and font size in Chromium", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true });

  async function openPage(setup?: () => void): Promise<Page> {
    const page = await bed.newPage();
    await announceServices(page, bed.serviceUrls());
    if (setup) await page.addInitScript(setup);
    await skipStartupSplash(page);
    await bed.openWorkspace(page);
    return page;
  }

  it("starts dark on empty storage and has no chrome outside the shell", async () => {
    const page = await openPage(() => localStorage.clear());
    expect(await rootAttribute(page, "data-zuvi-theme")).toBe("dark");
    expect(await page.evaluate(() => localStorage.getItem("zuvi.theme.preference"))).toBe("dark");
    expect(await page.locator(".zuvi-window-chrome").count()).toBe(0);
    // Only the workspace's layout classes: none of the window chrome's.
    expect(await page.evaluate(() => [...document.body.classList].filter((name) => !name.startsWith("zuvi-right-pane")))).toEqual([]);
    const background = await page.evaluate(() => getComputedStyle(document.querySelector(".tovu-agent")!).backgroundColor);
    expect(background).toBe("rgb(26, 26, 29)");
    await page.close();
  });

  it("follows the emulated colour scheme while the preference is system", async () => {
    const page = await openPage(() => localStorage.setItem("zuvi.theme.preference", "system"));
    await page.emulateMedia({ colorScheme: "light" });
    await expect.poll(() => rootAttribute(page, "data-zuvi-theme")).toBe("light");
    expect(await rootVariable(page, "--ma-base")).toBe("#E0E0E2");
    await page.emulateMedia({ colorScheme: "dark" });
    await expect.poll(() => rootAttribute(page, "data-zuvi-theme")).toBe("dark");
    expect(await rootVariable(page, "--ma-base")).toBe("#1A1A1D");
    await page.close();
  });

  it("applies the large font size", async () => {
    const page = await openPage(() => localStorage.setItem("zuvi.font-size.preference", "large"));
    expect(await rootVariable(page, "--vscode-font-size")).toBe("14px");
    expect(await rootVariable(page, "--zuvi-font-size")).toBe("14px");
    expect(await rootVariable(page, "--zuvi-font-scale")).toBe("1.08");
    expect(await page.evaluate(() => getComputedStyle(document.body).fontSize)).toBe("14px");
    await page.close();
  });

  it("carries a theme change to a second page through the storage event", async () => {
    const first = await openPage(() => localStorage.setItem("zuvi.theme.preference", "dark"));
    const second = await openPage();
    expect(await rootAttribute(second, "data-zuvi-theme")).toBe("dark");
    await first.evaluate(() => localStorage.setItem("zuvi.theme.preference", "eye-care"));
    await expect.poll(() => rootAttribute(second, "data-zuvi-theme-preference")).toBe("eye-care");
    expect(await rootAttribute(second, "data-zuvi-theme")).toBe("light");
    expect(await rootAttribute(second, "data-tovu-agent-theme-base")).toBe("light");
    await first.close();
    await second.close();
  });

  it("tells the daemon the stored preference at start, as a plain request", async () => {
    await bed.fakes.control("daemon", "requests", undefined, "DELETE");
    const page = await openPage(() => localStorage.setItem("zuvi.theme.preference", "high-contrast"));
    await expect
      .poll(async () => (await bed.fakes.requests("daemon")).filter((r) => r.method === "POST" && r.path === "/theme").map((r) => r.body))
      .toEqual([{ theme: "high-contrast", source: "shell" }]);
    const post = (await bed.fakes.requests("daemon")).find((r) => r.method === "POST");
    expect(post?.headers["x-zuvi-local-token"]).toBeUndefined();
    await page.close();
  });

  it("shows an imported light theme under the dark shell as the charcoal dark palette with its own id", async () => {
    const engine = bed.fakes.addresses.engine!.url;
    await fetch(`${engine}/agent/settings`, {
      method: "PUT",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ display: { theme: "sunrise" } }),
    });
    await bed.fakes.control("engine", "script", {
      method: "GET",
      path: "/agent/themes",
      times: 1,
      body: { themes: [{ id: "sunrise", status: "ok", base: "light", tokens: { global: { bg: "#FAFAF5", accent: "#2563EB" } } }] },
    });
    const page = await openPage(() => localStorage.setItem("zuvi.theme.preference", "dark"));
    await expect.poll(() => rootAttribute(page, "data-tovu-agent-theme")).toBe("sunrise");
    expect(await rootAttribute(page, "data-tovu-agent-theme-base")).toBe("dark");
    expect(await rootVariable(page, "--ma-base")).toBe("#1A1A1D");
    expect(await rootVariable(page, "--ma-accent")).toBe("#8B8B93");
    await page.close();
  });

  it("ignores the shell's own theme event from the daemon and applies an extension's without echoing it", async () => {
    const page = await openPage(() => localStorage.setItem("zuvi.theme.preference", "dark"));
    const themePosts = async () =>
      (await bed.fakes.requests("daemon")).filter((r) => r.method === "POST" && r.path === "/theme").map((r) => (r.body as { theme: string }).theme);
    await expect.poll(async () => ((await bed.fakes.control("daemon", "state")) as { streams: number }).streams).toBeGreaterThan(0);
    await expect.poll(themePosts).toContain("dark");
    await bed.fakes.control("daemon", "requests", undefined, "DELETE");

    await bed.fakes.control("daemon", "push", { data: { type: "theme.changed", preference: "light", source: "shell" } });
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(await rootAttribute(page, "data-zuvi-theme-preference")).toBe("dark");

    await bed.fakes.control("daemon", "push", { data: { type: "theme.changed", preference: "eye-care", source: "extension" } });
    await expect.poll(() => rootAttribute(page, "data-zuvi-theme-preference")).toBe("eye-care");
    expect(await page.evaluate(() => localStorage.getItem("zuvi.theme.preference"))).toBe("eye-care");
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(await themePosts()).toEqual([]);
    await page.close();
  });
});
