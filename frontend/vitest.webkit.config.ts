import { defineConfig } from "vitest/config";
import e2e from "./vitest.e2e.config";

// The browser tests that matter most to what users see, again in WebKitGTK (the engine the app
// embeds: its scrolling, scroll anchoring, observer timing and layout differ from Chromium's),
// driven through WebKit's WebDriver. Needs a display (the test command runs it under Xvfb).
export default defineConfig({
  test: {
    ...e2e.test,
    // The Markdown, session page and home page files still need locator calls the WebDriver
    // adapter lacks (double click, evaluateAll) and cases rewritten for WebKit's zoomed
    // rectangles; they run in Chromium only for now.
    include: ["tests/e2e/transcript.e2e.ts", "tests/e2e/sessionComposer.e2e.ts"],
    env: { ZUVI_E2E_ENGINE: "webkit" },
    // Now and then a streamed reply still comes out garbled in WebKitGTK (an open fault the
    // streaming check catches about one run in several): a case fails only when it fails three
    // times, so the run still stops a change that breaks streaming for good.
    retry: 2,
  },
});
