import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { announceServices, saveScreenshot, skipStartupSplash, useTestBed } from "./support/browser";

// The first-run dialog in the booted app: it opens while "persona.onboarded" is not "1", skipping
// writes only that setting, and the three steps' answers are saved in one batch.
describe("first-run onboarding in Chromium", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true });

  beforeEach(async () => {
    await bed.fakes.control("engine", "reset", {});
    await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
  });

  async function putSettings(settings: Record<string, unknown>) {
    await fetch(`${bed.serviceUrls().engineUrl}/agent/settings`, {
      method: "PUT",
      headers: { "content-type": "application/json" },
      body: JSON.stringify(settings),
    });
  }
  const settingsWrites = async () =>
    (await bed.fakes.requests("engine")).filter((r) => r.method === "PUT" && r.path === "/agent/settings").map((r) => r.body as Record<string, unknown>);

  async function openApp(theme = "dark"): Promise<Page> {
    const page = await bed.newPage();
    await page.setViewportSize({ width: 1280, height: 820 });
    await announceServices(page, bed.serviceUrls());
    await skipStartupSplash(page);
    await page.addInitScript((preference) => localStorage.setItem("zuvi.theme.preference", preference), theme);
    await page.goto(`${bed.server.url}/agent/`);
    await page.locator(".tovu-agent-topbar").waitFor();
    return page;
  }
  const dialog = (page: Page) => page.getByTestId("onboarding-dialog");

  it.each(["dark", "light"])("opens on first use and draws step 1 in the %s theme", async (theme) => {
    await putSettings({ persona: {}, language: "zh" });
    const page = await openApp(theme);
    await dialog(page).waitFor();
    expect(await dialog(page).getAttribute("data-step")).toBe("1");
    expect(await page.getByRole("dialog", { name: "认识 Zuvi" }).isVisible()).toBe(true);
    expect(await dialog(page).textContent()).toContain("第 1 步，共 3 步");
    // Centred in the window, over the dimmed workspace.
    const box = (await page.getByRole("dialog", { name: "认识 Zuvi" }).boundingBox())!;
    expect(box.y).toBeGreaterThan(0);
    expect(box.y + box.height).toBeLessThan(820);
    await saveScreenshot(page, `onboarding-step1-${theme}`);
    await page.close();
  });

  it("skipping on step 1 writes only persona.onboarded; with it stored the dialog stays closed", async () => {
    await putSettings({ persona: { role: "ai_explorer", industry: "教育" }, display: { toolGroupStyle: "compact" } });
    const before = (await settingsWrites()).length;
    const page = await openApp();
    await page.getByTestId("onboarding-skip").click();
    await dialog(page).waitFor({ state: "detached" });
    const writes = (await settingsWrites()).slice(before);
    expect(writes).toEqual([{ persona: { role: "ai_explorer", industry: "教育", onboarded: "1" }, display: { toolGroupStyle: "compact" } }]);

    await page.reload();
    await page.locator(".tovu-agent-topbar").waitFor();
    await page.locator("[data-agent-content-route]").waitFor();
    expect(await dialog(page).count()).toBe(0);
    await page.close();
  });
});
