// The entry of the start-up page's inline script (see `inlinePageScripts` in vite.config.ts).
import { startPageSplash } from "./startupSplash";

startPageSplash(window, document);
