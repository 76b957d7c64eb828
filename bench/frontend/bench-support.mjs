// What the frontend benchmarks share: building one frontend module for Node with the project's
// Vite, timing a function as the best of several rounds, and building and serving the browser-test
// harness for the benchmarks that run in Chromium.
import { createReadStream, mkdtempSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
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

/** Builds the browser-test harness (as the browser tests do) into a temporary folder. */
export async function buildHarness() {
  const { build } = await importFrontendPackage("vite");
  const solid = (await importFrontendPackage("vite-plugin-solid")).default;
  const tailwindcss = (await importFrontendPackage("@tailwindcss/vite")).default;
  const out = mkdtempSync(join(tmpdir(), "zuvi-bench-harness-"));
  const root = join(frontend, "tests/e2e/harness");
  await build({
    configFile: false, logLevel: "silent", root, base: "/", plugins: [solid(), tailwindcss()],
    build: { outDir: out, emptyOutDir: true, target: "es2022", rollupOptions: { input: join(root, "index.html") } },
  });
  return out;
}

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2", ".svg": "image/svg+xml" };
/** Serves `folder` on 127.0.0.1 (unknown paths get its index.html). */
export function serve(folder) {
  const server = createServer((req, res) => {
    let file = normalize(join(folder, decodeURIComponent(new URL(req.url, "http://x").pathname)));
    if (!file.startsWith(folder)) return void res.writeHead(403).end();
    try {
      if (statSync(file).isDirectory()) file = join(file, "index.html");
    } catch {
      file = join(folder, "index.html");
    }
    res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
    createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve({ url: `http://127.0.0.1:${server.address().port}`, close: () => server.close() })));
}
