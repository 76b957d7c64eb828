import { defineConfig } from "vitest/config";
import e2e from "./vitest.e2e.config";

// The browser tests that matter most to what users see, again in WebKitGTK (the engine the app
// embeds: its scrolling, scroll anchoring, observer timing and layout differ from Chromium's),
// driven through WebKit's WebDriver. Needs a display (the test command runs it under Xvfb).
export default defineConfig({
  test: {
    ...e2e.test,
    // One WebKitGTK at a time on the shared Xvfb display.
    fileParallelism: false,
    // The Markdown, session page and home page files still need locator calls the WebDriver
    // adapter lacks (double click, evaluateAll) and cases rewritten for WebKit's zoomed
    // rectangles; they run in Chromium only for now.
    include: ["tests/e2e/transcript.e2e.ts", "tests/e2e/sessionComposer.e2e.ts"],
    env: { ZUVI_E2E_ENGINE: "webkit" },
  },
});
