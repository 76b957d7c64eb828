// Connects the foundation's seams to the real clients: the settings store to the engine client
// (local token, owner, bearer and workspace headers, challenge retries) and the theme exchange
// to the window's daemon event stream.
import { daemonUrl } from "../bridge";
import { subscribeDaemonEvents } from "../daemon";
import { agentApi } from "../engine";
import { useSettingsEngine, useThemeDaemon } from "../settings";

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
