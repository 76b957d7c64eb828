import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { defineConfig, type Plugin } from "vite";
import solid from "vite-plugin-solid";
import tailwindcss from "@tailwindcss/vite";

/**
 * Inlines `<script data-zuvi-inline src="/src/...">` into the page as a classic inline script,
 * so the splash runs before the entry module without a request of its own. The source stays a
 * file of its own so that unit tests can run it.
 */
function inlinePageScripts(): Plugin {
  const tag = /<script data-zuvi-inline src="\/([^"]+)"><\/script>/g;
  return {
    name: "zuvi-inline-page-scripts",
    transformIndexHtml: {
      order: "pre",
      handler(html) {
        return html.replace(tag, (_whole, path: string) => {
          const code = readFileSync(fileURLToPath(new URL(`./${path}`, import.meta.url)), "utf8");
          if (/<\/script/i.test(code)) throw new Error(`${path} cannot be inlined: it contains a closing script tag`);
          return `<script>\n${code}</script>`;
        });
      },
    },
  };
}

// The shell serves dist/ from an asset table on its own origin and answers every path that is
// not a stored file with the entry page, so the app routes by path ("/agent/...") and asset URLs
// are absolute: a reload under a nested route still finds "/assets/...".
export default defineConfig({
  base: "/",
  plugins: [inlinePageScripts(), solid(), tailwindcss()],
  server: { host: "127.0.0.1", port: 1420, strictPort: true },
  build: { target: "es2022", outDir: "dist", emptyOutDir: true, sourcemap: false },
});
