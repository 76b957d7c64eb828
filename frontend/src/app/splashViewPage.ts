// The entry of the shell's splash view page, splash.html (inlined like `startupSplashPage.ts`).
import { startSplashViewPage } from "./startupSplash";

startSplashViewPage(window, document);
