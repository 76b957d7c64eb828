import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { announceServices, saveScreenshot, skipStartupSplash, useTestBed } from "./support/browser";

// The settings page in the built app: the address and the history as a user moves between
// sections, and how the permissions and tools sections look in both themes.
describe("settings page in Chromium", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon", "cloud"], signedIn: true });

  beforeEach(async () => {
    await bed.fakes.control("engine", "reset", {});
    await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
  });

  async function settingsPage(path: string, theme = "dark", width = 1280): Promise<Page> {
    const page = await bed.newPage();
    await page.setViewportSize({ width, height: 860 });
    await announceServices(page, bed.serviceUrls());
    await skipStartupSplash(page);
    await page.addInitScript((preference) => localStorage.setItem("zuvi.theme.preference", preference), theme);
    await page.goto(`${bed.server.url}/agent${path}`);
    await page.locator(".tovu-settings-frame").waitFor();
    return page;
  }
  const section = (page: Page) => page.locator(".tovu-settings-frame").getAttribute("data-settings-section");

  it("replaces the address when a section is chosen, and maps old and unknown names", async () => {
    const page = await settingsPage("/settings/directConnect");
    await expect.poll(() => section(page)).toBe("mobile");
    const length = await page.evaluate(() => history.length);
    await page.locator('[data-settings-nav="display"]').click();
    await page.waitForURL(/\/agent\/settings\/display$/);
    expect(await page.evaluate(() => history.length)).toBe(length);
    expect(await section(page)).toBe("display");
    await page.goto(`${bed.server.url}/agent/settings/unknown`);
    await expect.poll(() => section(page)).toBe("providers");
    await page.close();
  });

  it("offers the sections in a dropdown in a narrow window", async () => {
    const page = await settingsPage("/settings/about", "light", 640);
    expect(await page.locator("nav[aria-label]").isVisible()).toBe(false);
    await page.locator("[data-settings-dropdown]").click();
    await page.getByRole("option", { name: "工具" }).click();
    await page.waitForURL(/\/agent\/settings\/tools$/);
    await page.locator('[data-tool-switch="bash"]').waitFor();
    await saveScreenshot(page, "settings-narrow-tools-light");
    await page.close();
  });

  it.each(["dark", "light"])("draws the permissions and tools sections in the %s theme", async (theme) => {
    await fetch(`${bed.serviceUrls().engineUrl}/agent/settings`, {
      method: "PUT",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({
        permissions: {
          mode: "write",
          rules: [
            { tool: "bash", cmdPattern: "git status", decision: "allow", source: "always" },
            { tool: "write", pathPattern: "docs/**", decision: "ask", source: "manual" },
            { tool: "bash", cmdPattern: "rm -rf *", decision: "deny", source: "manual" },
          ],
        },
        agent: { tools: { find: "auto", bash: false } },
      }),
    });
    const page = await settingsPage("/settings/permissions", theme);
    await page.locator("[data-permission-rule]").first().waitFor();
    await saveScreenshot(page, `settings-permissions-${theme}`);
    await page.locator('[data-settings-nav="tools"]').click();
    await page.locator('[data-tool-switch="find"]').waitFor();
    await saveScreenshot(page, `settings-tools-${theme}`);
    await page.close();
  });

  it("saves a privacy change at the fake cloud", async () => {
    await bed.fakes.control("cloud", "reset", {});
    const page = await settingsPage("/settings/privacy", "dark", 1100);
    const field = (name: string) => page.locator(`[data-privacy-field="${name}"]`);
    await field("is_private").waitFor();
    await field("is_private").click();
    const puts = await bed.fakes.requestsSeen("cloud", "PUT", "/account/api/v1/user/privacy");
    expect(puts.map((r) => r.body)).toEqual([{ is_private: true }]);
    await expect.poll(() => field("is_private").getAttribute("aria-checked")).toBe("true");
    await expect.poll(() => field("searchable_phone").isEnabled()).toBe(true);
    await saveScreenshot(page, "settings-privacy-dark");
    await page.close();
  });
});
