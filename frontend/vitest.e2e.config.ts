import { availableParallelism } from "node:os";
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
    // Each file starts its own page server, fake services and browser on ports of their own, so
    // files can run side by side; one file per four cores keeps the pages' timing honest, and a
    // machine of fewer than eight cores runs them one after another.
    fileParallelism: true,
    maxWorkers: Math.max(1, Math.floor(availableParallelism() / 4)),
    // A browser page on a loaded machine can take seconds to connect or repaint.
    expect: { poll: { timeout: 10_000 } },
  },
});
