import { copyFileSync, mkdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import solid from "vite-plugin-solid";

export const HARNESS_DIR = fileURLToPath(new URL("../../.e2e-harness", import.meta.url));

/** Builds the browser harness once per e2e run. */
export default async function setup(): Promise<void> {
  mkdirSync(HARNESS_DIR, { recursive: true });
  await build({
    configFile: false,
    logLevel: "silent",
    plugins: [solid()],
    build: {
      outDir: HARNESS_DIR,
      emptyOutDir: true,
      minify: false,
      lib: {
        entry: fileURLToPath(new URL("./harness/harness.ts", import.meta.url)),
        formats: ["iife"],
        name: "ZuviHarness",
        fileName: () => "harness.js",
      },
    },
  });
  copyFileSync(fileURLToPath(new URL("./harness/index.html", import.meta.url)), `${HARNESS_DIR}/index.html`);
}
