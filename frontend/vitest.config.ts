import { defineConfig } from "vitest/config";
import solid from "vite-plugin-solid";

// Unit tests: logic modules run in plain Node, components under jsdom (per-file
// `// @vitest-environment jsdom`, or the .tsx default below).
export default defineConfig({
  plugins: [solid()],
  resolve: { conditions: ["development", "browser"] },
  test: {
    include: ["tests/unit/**/*.test.{ts,tsx}", "src/**/*.test.{ts,tsx}"],
    environment: "node",
    setupFiles: ["tests/unit/setup.ts"],
    testTimeout: 10_000,
  },
});
