// The host side of one app frame's window messages. Mini-apps are marketplace code, so every
// message is hostile until shown otherwise: a request counts only when it comes from the frame's
// current window on the frame's own origin (a frame that navigated elsewhere, another app's
// frame, a window the app opened and the host page itself are all ignored, unanswered), and a
// `pluginId` in it must name the frame's app. Everything posted goes to the frame's window on
// that origin only. Cloud configuration and native views attach their own listeners here.
import { resolveTheme, themePreference, type ThemeChangedDetail } from "../../foundation/settings/shellTheme";
import type { InstalledApp } from "../api/installed";
import { isObject, type Json } from "../api/request";
import { attachCloudConfigInjector as attachWindowCloudInjector, cloudOwnerOf, type CloudConfigInjector } from "../cloud/injector";
import { isCloudAppManifest } from "../api/installed";
import { isFromFrame, postToFrame } from "../cloud/frameTarget";
import { applyDebugResize } from "./debugResize";
import { createFileRequests, failureText, type FileRequestDeps } from "./fileRequests";
import { requestFriendPick, type FriendPickAnswer } from "./friendPickQueue";
import { attachNativeViewBridge } from "./nativeViewSlot";

/** The bridge's clean-up; `updatePlugin` hands it a newer record of the same app. */
export interface AppBridge {
  (): void;
  updatePlugin(app: InstalledApp): void;
}

export type AppLinkRequest = (appId: string, operation: string, params: Json) => Promise<unknown>;

export interface AppBridgeOptions {
  /** Replaces the cloud configuration injector. */
  attachCloudConfigInjector?: (frame: HTMLIFrameElement, app: InstalledApp) => CloudConfigInjector | undefined;
  /** Replaces the app-link relay. */
  appLinkRequest?: AppLinkRequest;
  /** The host window whose messages carry the frame's requests (tests give their own). */
  windowTarget?: Window;
  files?: Partial<FileRequestDeps>;
  pickFriends?: (appName: string, note?: string) => Promise<FriendPickAnswer | null>;
  attachNativeViews?: (frame: HTMLIFrameElement, app: InstalledApp) => () => void;
}

const FILE_TYPES = new Set(["zuvi:fs:dialog", "zuvi:fs:read", "zuvi:fs:write"]);

const relayOnDemand: AppLinkRequest = async (appId, operation, params) => (await import("../links/appLinkHost")).relayAppLinkOperation(appId, operation, params);

const cloudKey = (app: InstalledApp) => JSON.stringify([isCloudAppManifest(app.manifest), cloudOwnerOf(app.manifest)]);

export function attachAppBridge(frame: HTMLIFrameElement, app: InstalledApp, options: AppBridgeOptions = {}): AppBridge {
  const host = options.windowTarget ?? window;
  const appId = app.manifest.id;
  const attachCloud = options.attachCloudConfigInjector ?? ((target, record) => attachWindowCloudInjector(target, record));
  const relay = options.appLinkRequest ?? relayOnDemand;
  const pickFriends = options.pickFriends ?? requestFriendPick;
  let record = app;
  let alive = true;
  let key = cloudKey(app);
  let injector = attachCloud(frame, app);
  const detachNativeViews = (options.attachNativeViews ?? attachNativeViewBridge)(frame, app);
  const files = createFileRequests(() => record, options.files);
  let pickWaiting = false;

  const post = (message: Json) => {
    if (alive) postToFrame(frame, message);
  };
  const answer = (type: string, requestId: string, fields: Json) => post({ type: `${type}:result`, requestId, ...fields });

  function postTheme(detail?: Partial<ThemeChangedDetail>): void {
    const preference = detail?.preference ?? themePreference();
    const resolved = detail?.resolved ?? resolveTheme(preference);
    post({ type: "zuvi.theme.changed", resolved, preference });
  }

  function pickFriendsFor(requestId: string, note: unknown): void {
    // One waiting pick per frame: an app cannot queue pickers in front of other apps' requests.
    if (pickWaiting) return answer("zuvi:friends:pick", requestId, { canceled: true });
    pickWaiting = true;
    const name = record.manifest?.name || record.manifest?.id || "";
    void pickFriends(name, typeof note === "string" ? note : undefined)
      .catch(() => null)
      .then((picked) => {
        pickWaiting = false;
        answer("zuvi:friends:pick", requestId, picked ? { userIds: picked.userIds, text: picked.text } : { canceled: true });
      });
  }

  function relayAppLink(requestId: string, operation: string, params: unknown): void {
    // The app's own id, whatever `params` names: an app speaks for itself only.
    void Promise.resolve()
      .then(() => relay(appId, operation, isObject(params) ? params : {}))
      .then(
        (result) => answer("zuvi:app-link", requestId, { result }),
        (error) => answer("zuvi:app-link", requestId, { error: failureText(error) }),
      );
  }

  const onMessage = (event: MessageEvent) => {
    if (!alive || event.source !== frame.contentWindow) return;
    const data = event.data;
    if (!isObject(data) || typeof data.type !== "string") return;
    // The theme is no secret; the answer still goes to the app's origin only.
    if (data.type === "zuvi.theme.query") return postTheme();
    if (!isFromFrame(frame, event) || ("pluginId" in data && data.pluginId !== appId)) return;
    const requestId = data.requestId;
    if (data.type === "zuvi:debug:resize") return applyDebugResize(frame, data, host);
    if (typeof requestId !== "string") return;
    if (FILE_TYPES.has(data.type)) {
      const type = data.type;
      void files.handle(type, data).then((fields) => answer(type, requestId, fields));
    } else if (data.type === "zuvi:friends:pick") {
      pickFriendsFor(requestId, data.note);
    } else if (data.type === "zuvi:app-link:request" && typeof data.operation === "string") {
      relayAppLink(requestId, data.operation, data.params);
    }
  };

  const onThemeChanged = (event: Event) => {
    const detail = (event as CustomEvent<unknown>).detail;
    postTheme(isObject(detail) ? (detail as Partial<ThemeChangedDetail>) : undefined);
  };

  const onLoad = () => {
    postTheme();
    post({ type: "zuvi:app-link:refresh" });
  };

  host.addEventListener("message", onMessage);
  host.addEventListener("zuviThemeChanged", onThemeChanged);
  frame.addEventListener("load", onLoad);

  const cleanup = (() => {
    if (!alive) return;
    alive = false;
    host.removeEventListener("message", onMessage);
    host.removeEventListener("zuviThemeChanged", onThemeChanged);
    frame.removeEventListener("load", onLoad);
    files.dispose();
    detachNativeViews();
    injector?.cleanup();
    injector = undefined;
  }) as AppBridge;

  cleanup.updatePlugin = (next) => {
    if (!alive || next?.manifest?.id !== appId) return;
    record = next;
    const nextKey = cloudKey(next);
    if (nextKey === key) return;
    key = nextKey;
    injector?.cleanup();
    injector = attachCloud(frame, next);
    injector?.refresh();
  };
  return cleanup;
}
