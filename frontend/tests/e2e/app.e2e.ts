import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchBrowser, type TestBrowser } from "./support/browser";
import { serveStatic, type StaticServer } from "./support/static-server";

const dist = fileURLToPath(new URL("../../dist", import.meta.url));

describe("built app in Chromium", () => {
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

  it("mounts the app into #root without page errors", async () => {
    const page = await browser.context.newPage();
    const errors: string[] = [];
    page.on("pageerror", (e) => errors.push(e.message));
    await page.goto(server.url + "/");
    await page.getByTestId("home").waitFor();
    expect(await page.textContent("#root")).toContain("Zuvi");
    expect(errors).toEqual([]);
  });
});
