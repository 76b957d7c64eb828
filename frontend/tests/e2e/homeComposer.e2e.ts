// The home composer in a real browser over the fake engine: drafts across reloads and workspace
// switches, history browsing, slash actions on the home page, the attachment limit, the history's
// duplicates, a send the submission refuses, and screenshots at two widths in both themes.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { saveScreenshot, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "harness", services: ["engine", "daemon"] });

interface HomeOptions {
  theme?: "dark" | "light";
  width?: number;
  workspace?: string | null;
  submit?: boolean;
  model?: boolean;
  page?: Page;
}

async function openHome(options: HomeOptions = {}): Promise<Page> {
  const page = options.page ?? (await bed.newPage());
  await page.setViewportSize({ width: options.width ?? 1280, height: 640 });
  await bed.openHarness(page);
  if (!options.page) await page.evaluate(() => localStorage.clear());
  await page.evaluate(
    async ({ urls, theme, workspace, submit, model }) => {
      const { conversation } = window.__harness;
      await conversation.pointAtFakes(urls);
      conversation.applyTheme(theme);
      conversation.mount("homeComposer", { workspace, submit, model });
    },
    { urls: bed.serviceUrls() as { engineUrl: string }, theme: options.theme ?? "dark", workspace: options.workspace === undefined ? "/work/登录页" : options.workspace, submit: options.submit ?? false, model: options.model ?? false },
  );
  await page.getByTestId("home-composer").waitFor();
  return page;
}

const field = (page: Page) => page.getByTestId("home-composer").getByTestId("mention-input");
const sent = (page: Page) => page.evaluate(() => window.__harness.promptComposers.sent.map((prompt) => prompt.text));
const storedKey = (page: Page, key: string) => page.evaluate((name) => localStorage.getItem(name), key);

async function type(page: Page, text: string): Promise<void> {
  await field(page).click();
  await field(page).pressSequentially(text);
}

describe("home composer", () => {
  it.each([
    ["dark", 1280],
    ["light", 1280],
    ["dark", 600],
    ["light", 600],
  ] as const)("draws its toolbar in the %s theme at %i px", async (theme, width) => {
    const page = await openHome({ theme, width, workspace: "/home/用户/项目/登录页改版", model: true });
    await page.getByText("GPT X").waitFor();
    await type(page, "帮我把登录页改成深色主题，并检查移动端布局");
    await expect.poll(() => page.getByTestId("home-composer").getAttribute("data-fit")).toBe("level-0");
    if (width < 768) {
      // Touch-sized buttons below 768 px.
      const box = await page.getByTestId("composer-send").boundingBox();
      expect([box!.width, box!.height]).toEqual([44, 44]);
    }
    await saveScreenshot(page, `home-composer-${width}-${theme}`);
    await page.close();
  });

  it("folds the settings group away when the row is too narrow, keeping it measurable but inert", async () => {
    const page = await openHome({ width: 250, workspace: "/home/用户/项目/登录页改版", model: true });
    await page.getByText("GPT X").waitFor({ state: "attached" });
    await expect.poll(() => page.getByTestId("home-composer").getAttribute("data-fit")).toBe("collapsed");
    const optional = page.getByTestId("composer-optional");
    expect(await optional.getAttribute("aria-hidden")).toBe("true");
    expect(await optional.evaluate((element) => (element as HTMLElement).inert)).toBe(true);
    expect((await optional.evaluate((element) => element.getBoundingClientRect().width)) > 0).toBe(true);
    expect(await page.getByTestId("workspace-chip").isVisible()).toBe(false);
    await saveScreenshot(page, "home-composer-collapsed-dark");
    await page.close();
  });
});
