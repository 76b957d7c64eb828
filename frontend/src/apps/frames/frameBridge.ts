// What the frame pool attaches to every app frame unless the frame brings its own: the message
// bridge (its clean-up also takes a newer record of the same app).
import type { InstalledApp } from "../api/installed";
import { attachAppBridge, type AppBridge } from "../bridge/appBridge";

export type FrameBridge = AppBridge;

export type AttachFrameBridge = (frame: HTMLIFrameElement, app: InstalledApp) => FrameBridge;

export const attachDefaultFrameBridge: AttachFrameBridge = (frame, app) => attachAppBridge(frame, app);
