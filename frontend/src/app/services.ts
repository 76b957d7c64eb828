// Connects the foundation's seams to the real clients: the settings store to the engine client
// (local token, owner, bearer and workspace headers, challenge retries) and the theme exchange
// to the window's daemon event stream.
import { daemonUrl } from "../foundation/bridge";
import { subscribeDaemonEvents } from "../foundation/daemon";
import { agentApi } from "../foundation/engine";
import { useSettingsEngine, useThemeDaemon } from "../foundation/settings";

export function wireFoundationServices(): void {
  useSettingsEngine({
    getSettings: () => agentApi.getSettings!(),
    putSettings: (settings) => agentApi.putSettings!(settings),
    putToolGroupStyle: (style) => agentApi.putToolGroupStyle!(style),
    listThemes: () => agentApi.listThemes!(),
  });
  useThemeDaemon({
    url: (path) => daemonUrl(path),
    subscribe: (listener) => subscribeDaemonEvents(listener),
  });
}
