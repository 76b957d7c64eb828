// Sections that show engine settings wait for the first read, so they never show the defaults of
// an unset key while the stored value is on its way.
import { createSignal, onMount } from "solid-js";
import { loadSettings, settingsLoaded } from "../../foundation/settings/store";

export function useSettingsLoaded(): () => boolean {
  const [ready, setReady] = createSignal(settingsLoaded());
  onMount(() => {
    if (ready()) return;
    void loadSettings().finally(() => setReady(true));
  });
  return ready;
}
