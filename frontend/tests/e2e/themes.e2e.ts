import { mkdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchBrowser, type TestBrowser } from "./support/browser";
import { serveStatic, type StaticServer } from "./support/static-server";

const dist = fileURLToPath(new URL("../../dist", import.meta.url));

const rootAttribute = (page: Page, name: string) => page.evaluate((n) => document.documentElement.getAttribute(n), name);
const rootVariable = (page: Page, name: string) =>
  page.evaluate((n) => document.documentElement.style.getPropertyValue(n), name);

describe("themes and font size in Chromium", () => {
  let server: StaticServer;
  let browser: TestBrowser;
  beforeAll(async () => {
    server = await serveStatic(dist);
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  async function openPage(setup?: () => void): Promise<Page> {
    const page = await browser.context.newPage();
    // The theme POST goes to a closed loopback port: nothing here should reach a real daemon.
    await page.addInitScript(() => {
      (window as unknown as { __ZUVI_DESKTOP__: unknown }).__ZUVI_DESKTOP__ = { daemonUrl: "http://127.0.0.1:1" };
    });
    if (setup) await page.addInitScript(setup);
    await page.goto(server.url + "/");
    await page.getByTestId("home").waitFor();
    return page;
  }

  it("starts dark on empty storage and has no chrome outside the shell", async () => {
    const page = await openPage(() => localStorage.clear());
    expect(await rootAttribute(page, "data-zuvi-theme")).toBe("dark");
    expect(await page.evaluate(() => localStorage.getItem("zuvi.theme.preference"))).toBe("dark");
    expect(await page.locator(".zuvi-window-chrome").count()).toBe(0);
    expect(await page.evaluate(() => document.body.className)).toBe("");
    const background = await page.evaluate(() => getComputedStyle(document.querySelector("main")!).backgroundColor);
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
});
