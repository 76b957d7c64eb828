// What the frame pool attaches to every app frame: the host side of the app's messages. Until
// the full message bridge lands, a frame gets its cloud configuration (cloud apps only); an
// updated record whose cloud owner changed gets a fresh injector.
import { isCloudAppManifest, type InstalledApp } from "../api/installed";
import { attachCloudConfigInjector, cloudOwnerOf, type CloudConfigInjector } from "../cloud/injector";

/** The bridge's clean-up; `updatePlugin` hands it a newer record of the same app. */
export interface FrameBridge {
  (): void;
  updatePlugin(app: InstalledApp): void;
}

export type AttachFrameBridge = (frame: HTMLIFrameElement, app: InstalledApp) => FrameBridge;

const cloudKey = (app: InstalledApp) => JSON.stringify([isCloudAppManifest(app.manifest), cloudOwnerOf(app.manifest)]);

export const attachDefaultFrameBridge: AttachFrameBridge = (frame, app) => {
  let alive = true;
  let key = cloudKey(app);
  let injector: CloudConfigInjector | undefined = attachCloudConfigInjector(frame, app);
  const cleanup = (() => {
    alive = false;
    injector?.cleanup();
    injector = undefined;
  }) as FrameBridge;
  cleanup.updatePlugin = (next) => {
    if (!alive || next.manifest?.id !== app.manifest.id) return;
    const nextKey = cloudKey(next);
    if (nextKey === key) return;
    key = nextKey;
    injector?.cleanup();
    injector = attachCloudConfigInjector(frame, next);
    injector?.refresh();
  };
  return cleanup;
};
