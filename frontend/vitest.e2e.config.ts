import { defineConfig } from "vitest/config";

// Browser tests: Node-side Vitest files that drive Debian's Chromium through playwright-core
// against the built dist/ and the fake services.
export default defineConfig({
  test: {
    include: ["tests/e2e/**/*.e2e.ts"],
    globalSetup: ["tests/e2e/globalSetup.ts"],
    environment: "node",
    testTimeout: 30_000,
    hookTimeout: 30_000,
    fileParallelism: false,
    // A browser page on a loaded machine can take seconds to connect or repaint.
    expect: { poll: { timeout: 10_000 } },
  },
});
