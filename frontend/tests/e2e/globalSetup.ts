import { mkdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import { build } from "vite";
import solid from "vite-plugin-solid";

export const HARNESS_DIR = fileURLToPath(new URL("../../.e2e-harness", import.meta.url));
const HARNESS_SOURCE = fileURLToPath(new URL("./harness", import.meta.url));

/** Builds the browser harness once per e2e run: an ES-module page like the app's own build
 * (lazy chunks, workers, Tailwind and the app's styles), outside dist/. */
export default async function setup(): Promise<void> {
  mkdirSync(HARNESS_DIR, { recursive: true });
  await build({
    configFile: false,
    logLevel: "silent",
    root: HARNESS_SOURCE,
    base: "/",
    plugins: [solid(), tailwindcss()],
    build: {
      outDir: HARNESS_DIR,
      emptyOutDir: true,
      minify: false,
      target: "es2022",
      rollupOptions: { input: `${HARNESS_SOURCE}/index.html` },
    },
  });
}
