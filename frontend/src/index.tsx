// The entry module of every window: storage migration (first import), window kind and route,
// the window-wide subscriptions, the shell's runtime information, then the window's tree.
import "./app/migrateOnLoad";
import { render } from "solid-js/web";
import { fixMainWindowRoute, routeDaemonNotice, windowKindOf } from "./app";
import { wireFoundationServices } from "./app/services";
import { MainWindowTree, PopoutWindowTree } from "./app/WindowTrees";
import { initializeDesktopRuntime, startPermissionRequests } from "./foundation/bridge";
import { subscribeDaemonEvents } from "./foundation/daemon";
import { initLanguage } from "./foundation/i18n";
import { initAgentTheme, startFontSizeSync, startThemeDaemonSync, startThemeSync } from "./foundation/settings";
import { showToast } from "./foundation/ui";
import "./styles.css";

// The engine and daemon clients behind the settings store and the theme exchange.
wireFoundationServices();

const kind = windowKindOf(window.location.search);
fixMainWindowRoute(kind);

// Started before the runtime information arrives: the first daemon connection and theme POST
// use the default daemon URL, every later reconnect and request reads the URL again.
const stops = [
  startThemeSync(),
  startFontSizeSync(),
  startThemeDaemonSync(),
  subscribeDaemonEvents((event) =>
    routeDaemonNotice(event, { toast: (text, level) => showToast(text, level), log: (line) => console.info(line) }),
  ),
];
// The shell asks before the page or an app frame in it may use a microphone, camera or clipboard.
const stopPermissionRequests = startPermissionRequests();
stops.push(() => void stopPermissionRequests.then((stop) => stop()));
window.addEventListener("pagehide", () => {
  for (const stop of stops.splice(0)) stop();
});

const root = document.getElementById("root");
if (!root) throw new Error("Root element not found");
const mount = root;

void initializeDesktopRuntime()
  .catch((error: unknown) => console.error("[ZuviDesktop] runtime information failed", error))
  .then(() => {
    if (kind.kind === "popout") {
      document.body.classList.add("zuvi-popout-window");
      render(() => <PopoutWindowTree label={kind.label} />, mount);
      // The main window's workspace applies them once its kernel gate opens; a popout window
      // takes them at once (cached settings when the engine is not reachable).
      void initLanguage();
      void initAgentTheme();
    } else {
      render(() => <MainWindowTree />, mount);
    }
  });
