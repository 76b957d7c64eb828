// Opening the friends workspace on the app build: a page with empty local storage (kept across
// its own reloads), the theme and the docked sidebar preset, and the "好友消息" pane open.
import type { Page } from "playwright-core";
import { announceServices, skipStartupSplash, WORKSPACE_FRAME, type TestBed } from "./browser";

export async function openFriendsPane(page: Page): Promise<void> {
  if (!(await page.locator(".fc-workspace").isVisible())) await page.getByRole("button", { name: "好友消息" }).click();
  await page.locator(".fc-workspace").waitFor();
}

export async function openFriendsApp(bed: TestBed, theme: string): Promise<Page> {
  const page = await bed.newPage();
  page.setDefaultTimeout(10_000);
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.addInitScript((preference) => {
    // The browser profile is shared by a file's tests: each page starts from empty storage.
    if (!sessionStorage.getItem("fresh-storage")) {
      localStorage.clear();
      sessionStorage.setItem("fresh-storage", "1");
    }
    localStorage.setItem("zuvi.theme.preference", preference);
    localStorage.setItem("zuvi:agent-sidebar-docked", "true");
  }, theme);
  await announceServices(page, bed.serviceUrls());
  await skipStartupSplash(page);
  await page.goto(`${bed.server.url}/agent`);
  await page.locator(WORKSPACE_FRAME).waitFor();
  await openFriendsPane(page);
  return page;
}
