import { describe, expect, it } from "vitest";
import { announceServices, skipStartupSplash, useTestBed } from "./support/browser";

// The seams the app itself leaves on their placeholder once the workspace shows, with nothing
// stubbed. Each one still listed here waits for the module that fills it; when that module lands
// it fills the seam in src/app/seams/ and takes its line out of this list, which only shrinks.
const AWAITING_OWNER: Record<string, string> = {
  // Whose reception a session runs: the engine's reception record names no owner field yet, so a
  // session with one is treated as a friend's until the friends workspace view can tell.
  "reception.isOwnReception": "#85 Friends X",
};

describe("the app's seams in Chromium", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true });

  it("fills every seam whose owner has landed", async () => {
    const page = await bed.newPage();
    await announceServices(page, bed.serviceUrls());
    await skipStartupSplash(page);
    await bed.openWorkspace(page);
    const unfilled = await page.evaluate(() => (window as unknown as { __zuviUnfilledSeams(): string[] }).__zuviUnfilledSeams());
    expect(unfilled).toEqual(Object.keys(AWAITING_OWNER).sort());
    await page.close();
  });
});
