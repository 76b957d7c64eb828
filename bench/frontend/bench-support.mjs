// What the frontend benchmarks share: building one frontend module for Node with the project's
// Vite, and timing a function as the best of several rounds.
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

export const frontend = fileURLToPath(new URL("../../frontend/", import.meta.url));
const requireFromFrontend = createRequire(join(frontend, "package.json"));

/** Imports a package installed in frontend/ (the benchmarks live outside it). */
export async function importFrontendPackage(name) {
  return import(pathToFileURL(requireFromFrontend.resolve(name)).href);
}

/** Bundles `entry` (relative to frontend/) into a temporary ES module and imports it; `jsx`
 * compiles Solid components met on the way. */
export async function loadFrontendModule(entry, { jsx = false } = {}) {
  const { build } = await import(pathToFileURL(requireFromFrontend.resolve("vite")).href);
  const plugins = jsx ? [(await importFrontendPackage("vite-plugin-solid")).default({ ssr: false })] : [];
  const out = mkdtempSync(join(tmpdir(), "zuvi-bench-"));
  try {
    await build({
      configFile: false,
      logLevel: "silent",
      plugins,
      build: {
        outDir: out,
        emptyOutDir: true,
        minify: false,
        lib: { entry: join(frontend, entry), formats: ["es"], fileName: () => "module.mjs" },
      },
    });
    return await import(pathToFileURL(join(out, "module.mjs")).href);
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}

/** The fastest of `rounds` runs of fn, in milliseconds, with the last run's result. */
export function best(fn, rounds) {
  let fastest = Infinity;
  let result;
  for (let round = 0; round < rounds; round += 1) {
    const start = process.hrtime.bigint();
    result = fn();
    fastest = Math.min(fastest, Number(process.hrtime.bigint() - start) / 1e6);
  }
  return { ms: fastest, result };
}
