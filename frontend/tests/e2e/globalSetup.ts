import { createHash } from "node:crypto";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, statSync, utimesSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import { build } from "vite";
import solid from "vite-plugin-solid";
import type { TestProject } from "vitest/node";

const FRONTEND = fileURLToPath(new URL("../..", import.meta.url));
const HARNESS_ROOT = join(FRONTEND, ".e2e-harness");
const HARNESS_SOURCE = join(FRONTEND, "tests/e2e/harness");
/** What the harness build reads: the app's sources, the harness, the installed packages and
 * this set-up; and the VITE_ variables, which Vite writes into the code. */
const BUILD_INPUTS = ["src", "tests/e2e/harness", "package-lock.json", "tests/e2e/globalSetup.ts"];
/** Builds no run has used for this long are removed (a whole e2e run takes minutes). */
const UNUSED_BUILD_MS = 60 * 60_000;

declare module "vitest" {
  export interface ProvidedContext {
    /** The folder of the browser harness build this run serves (`inject("harnessDir")`). */
    harnessDir: string;
  }
}

function filesUnder(path: string): string[] {
  if (!statSync(path).isDirectory()) return [path];
  return readdirSync(path, { withFileTypes: true })
    .sort((a, b) => (a.name < b.name ? -1 : 1))
    .flatMap((entry) => filesUnder(join(path, entry.name)));
}

function inputsHash(): string {
  const hash = createHash("sha256");
  for (const file of BUILD_INPUTS.flatMap((input) => filesUnder(join(FRONTEND, input)))) {
    hash.update(`${relative(FRONTEND, file)}\0`).update(readFileSync(file)).update("\0");
  }
  for (const name of Object.keys(process.env).filter((key) => key.startsWith("VITE_")).sort()) hash.update(`${name}=${process.env[name]}\0`);
  return hash.digest("hex").slice(0, 16);
}

async function buildHarness(outDir: string): Promise<void> {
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
}

function removeUnusedBuilds(keep: string): void {
  for (const entry of readdirSync(HARNESS_ROOT)) {
    const path = join(HARNESS_ROOT, entry);
    if (path !== keep && Date.now() - statSync(path).mtimeMs > UNUSED_BUILD_MS) rmSync(path, { recursive: true, force: true });
  }
}

/** Builds the browser harness for the e2e run: an ES-module page like the app's own build (lazy
 * chunks, workers, Tailwind and the app's styles), outside dist/. A build is kept under the hash
 * of what it was built from and reused while that is unchanged, so a run of one file does not pay
 * for the build again. A build is made in a folder of its own and moved into place whole: runs
 * side by side in one checkout (the Chromium and the WebKitGTK configurations, two files started
 * at once) never serve a half-written or emptied folder. */
export default async function setup(project: TestProject): Promise<void> {
  mkdirSync(HARNESS_ROOT, { recursive: true });
  const harnessDir = join(HARNESS_ROOT, `build-${inputsHash()}`);
  if (existsSync(harnessDir)) {
    const now = new Date();
    utimesSync(harnessDir, now, now);
  } else {
    const fresh = mkdtempSync(join(HARNESS_ROOT, "building-"));
    try {
      await buildHarness(fresh);
      renameSync(fresh, harnessDir);
    } catch (error) {
      rmSync(fresh, { recursive: true, force: true });
      // Another run finished the same build first.
      if (!existsSync(join(harnessDir, "index.html"))) throw error;
    }
  }
  removeUnusedBuilds(harnessDir);
  project.provide("harnessDir", harnessDir);
}
