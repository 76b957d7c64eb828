import { defineConfig } from "vite";
import solid from "vite-plugin-solid";
import tailwindcss from "@tailwindcss/vite";

// The shell serves dist/ from an asset table on its own scheme, so every asset URL stays
// relative to the page and nothing is fetched from a CDN.
export default defineConfig({
  base: "./",
  plugins: [solid(), tailwindcss()],
  server: { host: "127.0.0.1", port: 1420, strictPort: true },
  build: { target: "es2022", outDir: "dist", emptyOutDir: true, sourcemap: false },
});
