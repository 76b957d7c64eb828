import { render } from "solid-js/web";
import { App } from "./App";
import { initializeDesktopRuntime } from "./foundation/bridge";
import { wireFoundationServices } from "./foundation/boot/services";
import { WindowChrome } from "./foundation/chrome";
import { initLanguage } from "./foundation/i18n";
import { initAgentTheme, startFontSizeSync, startThemeDaemonSync, startThemeSync } from "./foundation/settings";
import { ToastHost } from "./foundation/ui";
import "./styles.css";

// The engine and daemon clients behind the settings store and the theme exchange.
wireFoundationServices();

// Window-wide appearance first, so the first paint already has the right theme and size.
const stops = [startThemeSync(), startFontSizeSync(), startThemeDaemonSync()];
window.addEventListener("pagehide", () => {
  for (const stop of stops.splice(0)) stop();
});

// Requests to the local services wait for the shell's runtime information (service URLs).
void initializeDesktopRuntime();

const root = document.getElementById("root");
if (!root) throw new Error("the page has no #root element");
render(
  () => (
    <>
      <WindowChrome />
      <App />
      <ToastHost />
    </>
  ),
  root,
);

// Stand-in for the workspace, which takes the language and the agent theme from the engine once
// it is reachable; both fall back to the cached settings when it is not.
void initLanguage();
void initAgentTheme();
