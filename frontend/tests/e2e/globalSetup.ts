import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import { build } from "vite";
import solid from "vite-plugin-solid";
import type { TestProject } from "vitest/node";

const HARNESS_ROOT = fileURLToPath(new URL("../../.e2e-harness", import.meta.url));
const HARNESS_SOURCE = fileURLToPath(new URL("./harness", import.meta.url));

declare module "vitest" {
  export interface ProvidedContext {
    /** This run's build of the browser harness (`inject("harnessDir")`). */
    harnessDir: string;
  }
}

/** Builds the browser harness once per e2e run: an ES-module page like the app's own build
 * (lazy chunks, workers, Tailwind and the app's styles), outside dist/. Each run builds into a
 * folder of its own and removes it afterwards: runs side by side in one checkout (the Chromium
 * and the WebKitGTK configurations, or two files started at once) would otherwise empty the
 * folder another run's pages are loading from. */
export default async function setup(project: TestProject): Promise<() => void> {
  mkdirSync(HARNESS_ROOT, { recursive: true });
  const outDir = mkdtempSync(join(HARNESS_ROOT, "run-"));
  await build({
    configFile: false,
    logLevel: "silent",
    root: HARNESS_SOURCE,
    base: "/",
    plugins: [solid(), tailwindcss()],
    build: {
      outDir,
      emptyOutDir: true,
      minify: false,
      target: "es2022",
      rollupOptions: { input: `${HARNESS_SOURCE}/index.html` },
    },
  });
  project.provide("harnessDir", outDir);
  return () => rmSync(outDir, { recursive: true, force: true });
}
