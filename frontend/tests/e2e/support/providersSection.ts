// The providers section's browser tests share this: the built app with the fake engine, daemon
// and cloud, the engine reset before each test and given its catalogue, and the settings page
// opened on the section in a theme.
import type { Page } from "playwright-core";
import { beforeEach } from "vitest";
import { announceServices, presetFakeShell, skipStartupSplash, useTestBed, type TestBed } from "./browser";

export interface OpenSectionOptions {
  /** Local storage entries set before the page loads. */
  storage?: Record<string, string>;
  height?: number;
}

/** Call inside a `describe`: starts the test bed and prepares each test with `catalogue`. */
export function useProvidersSectionBed(catalogue: (bed: TestBed) => Promise<unknown>) {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon", "cloud"], signedIn: true });

  beforeEach(async () => {
    await bed.fakes.control("engine", "reset", {});
    await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
    await catalogue(bed);
  });

  async function openSection(theme: string, { storage = {}, height = 860 }: OpenSectionOptions = {}): Promise<Page> {
    const page = await bed.newPage();
    await page.setViewportSize({ width: 1180, height });
    await announceServices(page, bed.serviceUrls());
    await presetFakeShell(page, { ...bed.serviceShellAnswers(), desktop_open_url: null, get_pending_auth_deep_link: null, get_pending_deep_link: null });
    await skipStartupSplash(page);
    await page.addInitScript((entries) => Object.entries(entries).forEach(([key, value]) => localStorage.setItem(key, value)), { ...storage, "zuvi.theme.preference": theme });
    await page.goto(`${bed.server.url}/agent/settings/providers`);
    return page;
  }

  return { bed, openSection };
}
