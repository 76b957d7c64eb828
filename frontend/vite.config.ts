import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { rolldown } from "rolldown";
import { defineConfig, type Plugin } from "vite";
import solid from "vite-plugin-solid";
import tailwindcss from "@tailwindcss/vite";

/** A TypeScript entry bundled into one classic script (an IIFE) with everything it imports. */
async function classicScript(path: string): Promise<string> {
  const bundle = await rolldown({ input: fileURLToPath(new URL(`./${path}`, import.meta.url)), platform: "browser" });
  try {
    const { output } = await bundle.generate({ format: "iife", minify: true });
    return output[0].code;
  } finally {
    await bundle.close();
  }
}

/**
 * Inlines `<script data-zuvi-inline src="/src/...ts">` (bundled into a classic script) and
 * `<link data-zuvi-inline rel="stylesheet" href="/src/...css">` into the page, so the splash
 * runs and is styled before the entry module loads, without requests of their own. The sources
 * stay modules of their own: unit tests import them and the app reuses their rules.
 */
function inlinePageScripts(): Plugin {
  const script = /<script data-zuvi-inline src="\/([^"]+)"><\/script>/g;
  const style = /<link data-zuvi-inline rel="stylesheet" href="\/([^"]+)">/g;
  return {
    name: "zuvi-inline-page-scripts",
    transformIndexHtml: {
      order: "pre",
      async handler(html) {
        const scripts = new Map<string, string>();
        for (const [, path] of html.matchAll(script)) {
          const code = await classicScript(path!);
          if (/<\/script/i.test(code)) throw new Error(`${path} cannot be inlined: it contains a closing script tag`);
          scripts.set(path!, code);
        }
        return html
          .replace(script, (_whole, path: string) => `<script>\n${scripts.get(path)}</script>`)
          .replace(style, (_whole, path: string) => {
            const css = readFileSync(fileURLToPath(new URL(`./${path}`, import.meta.url)), "utf8");
            if (/<\/style/i.test(css)) throw new Error(`${path} cannot be inlined: it contains a closing style tag`);
            return `<style>\n${css}</style>`;
          });
      },
    },
  };
}

// The shell serves dist/ from an asset table on its own origin and answers every path that is
// not a stored file with the entry page, so the app routes by path ("/agent/...") and asset URLs
// are absolute: a reload under a nested route still finds "/assets/...". The second page,
// splash.html, is what the shell's splash view shows over the window on a first start.
export default defineConfig({
  base: "/",
  plugins: [inlinePageScripts(), solid(), tailwindcss()],
  server: { host: "127.0.0.1", port: 1420, strictPort: true },
  build: {
    target: "es2022",
    outDir: "dist",
    emptyOutDir: true,
    sourcemap: false,
    rolldownOptions: {
      input: {
        index: fileURLToPath(new URL("./index.html", import.meta.url)),
        splash: fileURLToPath(new URL("./splash.html", import.meta.url)),
      },
    },
  },
});
