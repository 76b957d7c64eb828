// An app's phone preview: its mobile page in a frame of its own (key "<id>#mobile") placed over a
// drawn phone's screen. The page is reloaded when the app's mobile content changed since it was
// last shown; it may leave the preview or report its current page through "zuvi.mobile.post".
import { createEffect, createSignal, on, onCleanup, onMount, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { listPlugins, type InstalledApp } from "../api/installed";
import { isObject } from "../api/request";
import { isFromFrame } from "../cloud/frameTarget";
import { framePool, mobileKeyOf, mobilePreviewUrl } from "../frames/framePool";
import { createFrameLoaded } from "./frameLoaded";
import { mobilePreviews } from "./mobilePreviews";
import { PHONE_HEIGHT, PHONE_WIDTH, placeOnPhoneScreen, previewScale, STATUS_BAR_HEIGHT } from "./previewScale";

export interface MobilePreviewProps {
  app: InstalledApp;
  active: boolean;
}

async function mobileContentHash(id: string): Promise<string> {
  try {
    const app = (await listPlugins()).find((candidate) => candidate?.manifest?.id === id);
    return typeof app?.mobileContentHash === "string" ? app.mobileContentHash : "";
  } catch {
    return "";
  }
}

export function MobilePreview(props: MobilePreviewProps): JSX.Element {
  let fit!: HTMLDivElement;
  let screen!: HTMLDivElement;
  const pool = framePool();
  const [scale, setScale] = createSignal(1);
  let docked: string | null = null;
  let latestHash = "";
  const frameLoaded = createFrameLoaded(() => (docked ? pool.frameOf(docked) : null));
  const id = () => props.app.manifest.id;

  const undock = () => {
    if (docked) pool.undockFrame(docked, { preserveSize: true });
    docked = null;
  };

  const onFrameLoad = (event: Event) => {
    const frame = event.currentTarget as HTMLIFrameElement;
    mobilePreviews.setPage(id(), null);
    frame.dataset.zuviMobileHash = latestHash;
  };

  async function activate(appId: string): Promise<void> {
    const key = mobileKeyOf(appId);
    const hash = await mobileContentHash(appId);
    if (docked !== key) return;
    latestHash = hash;
    const frame = pool.frameOf(key);
    if (!frame) return;
    const remembered = frame.dataset.zuviMobileHash;
    if (remembered !== undefined && remembered !== hash) pool.reloadFrame(key);
    frame.dataset.zuviMobileHash = hash;
    frameLoaded.check();
  }

  createEffect(
    on([id, () => props.active], ([appId, active]) => {
      if (docked) pool.frameOf(docked)?.removeEventListener("load", onFrameLoad);
      undock();
      if (active) {
        const key = mobileKeyOf(appId);
        const frame = pool.dockFrame(props.app, screen, { key, src: mobilePreviewUrl(appId), place: placeOnPhoneScreen });
        frame.addEventListener("load", onFrameLoad);
        docked = key;
        void activate(appId);
      }
      frameLoaded.check();
    }),
  );

  onMount(() => {
    // The phone fits the room inside the preview's padding.
    const measure = () => setScale(previewScale(fit.clientWidth, fit.clientHeight));
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(fit);
    const onMessage = (event: MessageEvent) => {
      const frame = docked ? pool.frameOf(docked) : null;
      if (!frame || !isFromFrame(frame, event)) return;
      const data = event.data;
      if (!isObject(data) || data.type !== "zuvi.mobile.post" || !isObject(data.envelope)) return;
      const { method, params } = data.envelope;
      if (method === "navExit") mobilePreviews.toggle(id());
      else if (method === "pageChange" && isObject(params)) {
        const { pageId, path } = params;
        if (typeof pageId === "string" && typeof path === "string" && (pageId !== "" || path !== "")) mobilePreviews.setPage(id(), { pageId, path });
      }
    };
    window.addEventListener("message", onMessage);
    onCleanup(() => {
      observer.disconnect();
      window.removeEventListener("message", onMessage);
    });
  });

  onCleanup(() => {
    if (docked) pool.frameOf(docked)?.removeEventListener("load", onFrameLoad);
    undock();
  });

  return (
    <section class="zuvi-mobile-preview" data-mobile-preview={props.app.manifest.id} data-scale={scale()}>
      <div ref={fit} class="zuvi-mobile-preview-fit">
        <div class="zuvi-mobile-preview-phone" style={{ width: `${PHONE_WIDTH * scale()}px`, height: `${PHONE_HEIGHT * scale()}px` }}>
          <div class="zuvi-mobile-preview-statusbar" style={{ height: `${STATUS_BAR_HEIGHT * scale()}px`, "font-size": `${13 * scale()}px` }}>
            <span class="zuvi-mobile-preview-time">9:41</span>
            <span class="zuvi-mobile-preview-marks" aria-hidden="true">
              <span class="zuvi-mobile-preview-signal">
                <i />
                <i />
                <i />
                <i />
              </span>
              <span class="zuvi-mobile-preview-battery">
                <i />
              </span>
            </span>
          </div>
          <div ref={screen} class="zuvi-mobile-preview-screen">
            <Show when={!frameLoaded.loaded()}>
              <div class="zuvi-mobile-preview-loading">{translate("apps.stage.loadingMobile")}</div>
            </Show>
          </div>
        </div>
      </div>
    </section>
  );
}
