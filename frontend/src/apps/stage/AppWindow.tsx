// One app's desktop page: the app's pooled frame docked over this window's frame host while the
// window is active, parked (keeping its size, so the page need not lay out again) otherwise.
import { createEffect, on, onCleanup, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import type { InstalledApp } from "../api/installed";
import { framePool } from "../frames/framePool";
import { createFrameLoaded } from "./frameLoaded";

export interface AppWindowProps {
  app: InstalledApp;
  active: boolean;
}

export function AppWindow(props: AppWindowProps): JSX.Element {
  let host!: HTMLDivElement;
  const pool = framePool();
  let docked: string | null = null;
  const frameLoaded = createFrameLoaded(() => (docked ? pool.frameOf(docked) : null));

  const undock = () => {
    if (docked) pool.undockFrame(docked, { preserveSize: true });
    docked = null;
  };

  createEffect(
    on([() => props.app.manifest.id, () => props.active], ([id, active]) => {
      undock();
      if (active) {
        pool.dockFrame(props.app, host);
        docked = id;
      }
      frameLoaded.check();
    }),
  );
  onCleanup(undock);

  return (
    <section class="zuvi-ext-window" style={{ position: "relative" }} data-app-window={props.app.manifest.id}>
      <div ref={host} class="zuvi-ext-window-frame-host" />
      <Show when={!frameLoaded.loaded()}>
        <div class="zuvi-ext-window-loading">{translate("apps.stage.loadingUi")}</div>
      </Show>
    </section>
  );
}
