// Where later pieces of the workspace plug in. Each seam shows (or does) something neutral that
// says what will come, until the owner's module fills it.
import type { JSX } from "solid-js";
import type { InstalledApp } from "../apps";
import { createSeam, SeamPlaceholder, type Seam } from "../foundation/seams/seam";
import { hasUi } from "./appPane/appPaneController";

type Page = (props: { path: string }) => JSX.Element;

function pageSeam(name: string, coming: string) {
  return createSeam<Page>(name, "component", coming, (props) => (
    <div class="flex h-full min-h-0 flex-1 items-center justify-center p-6" data-workspace-page={name} data-page-path={props.path}>
      <SeamPlaceholder seam={name} coming={`Coming here: ${coming}.`} />
    </div>
  ));
}

// Pages of the window's router, shown over the agent pane.
export const settingsPageSeam = pageSeam("SettingsPage", "the settings page");
export const profilePageSeam = pageSeam("ProfilePage", "the profile page");
export const timersPageSeam = pageSeam("TimersPage", "the timers page");
export const appsPageSeam = pageSeam("AppsPage", "the apps page");
export const messagesPageSeam = pageSeam("MessagesPage", "the messages page");

// Pages of the agent pane.
export const homePageSeam = pageSeam("HomePage", "the home page");

// The frame's slots.
export const appPaneSeam = createSeam<() => JSX.Element>("AppPane", "component", "the app pane's tabs", () => (
  <div class="flex h-full min-h-0 flex-1 items-center justify-center p-6">
    <SeamPlaceholder seam="AppPane" coming="Coming here: the app pane's tabs." />
  </div>
));

/** What the app pane gives the app host of one app. The host shows no toolbar of its own and owns
 * the focus scope of the pane's content; `onRefresh` reloads the pane's app list. */
export interface AppHostProps {
  pluginId: string;
  onRefresh(): void;
}
/** The mini-app host that renders an app inside the app pane. */
export const appHostSeam = createSeam<(props: AppHostProps) => JSX.Element>("AppHost", "component", "the mini-app host", (props) => (
  <div class="flex h-full min-h-0 flex-1 items-center justify-center p-6" data-app-host={props.pluginId}>
    <SeamPlaceholder seam="AppHost" coming={`Coming here: the app ${props.pluginId}.`} />
  </div>
));

/** The app hosts' mobile previews, as the app pane's active tab rules them. */
export interface AppMobilePreviews {
  /** Only this app (none when null) may keep its mobile preview; every other one is switched off. */
  keepOnly(pluginId: string | null): void;
  /** Switches the app's mobile preview on when it is off. */
  show(pluginId: string): void;
}
export const appMobilePreviewsSeam = createSeam<AppMobilePreviews>("appMobilePreviews", "functions", "the apps' mobile previews", {
  keepOnly: () => {},
  show: () => {},
});

/** A peer the friends pane is asked to show; `serial` tells two requests for one peer apart. */
export interface FriendsPeerRequest {
  peerId: string;
  serial: number;
}
/** The friends pane in the app pane: mounted once opened and kept, shown while its tab is active. */
export const friendsPaneSeam = createSeam<(props: { active: boolean; peerRequest: FriendsPeerRequest | null }) => JSX.Element>(
  "FriendsPane",
  "component",
  "the friends pane",
  () => (
    <div class="flex h-full min-h-0 flex-1 items-center justify-center p-6">
      <SeamPlaceholder seam="FriendsPane" coming="Coming here: the friends pane." />
    </div>
  ),
);

/** What the marketplace tells about an installed app's tab; read inside reactive scopes. */
export interface AppTabMarks {
  /** The marketplace offers a newer version of the app. */
  hasUpdate(pluginId: string): boolean;
  /** The app is a private one (shown only to its owner and those it was granted to), judged from
   * its installed record. */
  isPrivate(app: Readonly<Record<string, unknown>>): boolean;
}
export const appTabMarksSeam = createSeam<AppTabMarks>("appTabMarks", "functions", "the apps' update dots and private labels", {
  hasUpdate: () => false,
  isPrivate: () => false,
});

/** What the icon of an app tile is given: the installed app's record when there is one, the
 * market's icon address, and whether the app is installed (known not to be: drawn dimmed). */
export interface AppTileIconProps {
  plugin?: InstalledApp | null;
  iconUrl?: string | null;
  installed?: boolean;
}
/** The apps' tile icon (installed icon, market icon through the image cache, generic glyph); draws
 * nothing until its owner lands. */
export const appTileIconSeam = createSeam<(props: AppTileIconProps) => JSX.Element>("AppTileIcon", "component", "the apps' tile icons", () => null);

/** The order in which the app home (and the blank menu) offers closed apps for reopening, with
 * what feeds it: this device's open counts and the account's favourite apps. */
export interface AppReopenOrder {
  /** The installed apps with a window that rest in the background or sleep, in the order offered;
   * read inside reactive scopes, so synced favourites reorder the list. */
  order(apps: InstalledApp[]): InstalledApp[];
  /** Counts one open of the app. */
  recordUse(appId: string): void;
  /** Brings the favourites that lead the order up to date with the account's. */
  sync(): Promise<void>;
}
const isClosedWithWindow = (app: InstalledApp) => hasUi(app) && (app.status === "background" || app.status === "stopped");
export const appReopenOrderSeam = createSeam<AppReopenOrder>("appReopenOrder", "functions", "the apps' favourites-and-use order", {
  order: (apps) => apps.filter(isClosedWithWindow).sort((a, b) => (a.manifest.name || a.manifest.id).localeCompare(b.manifest.name || b.manifest.id)),
  recordUse: () => {},
  sync: async () => {},
});

/** What every global overlay is told: the sketchpad closes itself when a standalone page shows. */
export interface GlobalOverlayProps {
  standaloneRoute: boolean;
}

/** The overlays mounted once over the workspace; invisible until their owners land. */
export const GLOBAL_OVERLAY_NAMES = [
  "FriendPickerDialog",
  "FavoriteAppsPanel",
  "SessionFileMenu",
  "TimersCatchUpDialog",
  "OnboardingDialog",
  "SketchpadOverlay",
] as const;
type GlobalOverlay = (props: GlobalOverlayProps) => JSX.Element;
export const globalOverlaySeams = Object.fromEntries(
  GLOBAL_OVERLAY_NAMES.map((name) => [name, createSeam<GlobalOverlay>(name, "component", name, () => null)]),
) as Record<(typeof GLOBAL_OVERLAY_NAMES)[number], Seam<GlobalOverlay>>;

/** What the frame starts when it mounts besides its own listeners; each answers its stop. */
export interface FrameServices {
  /** The sessions list's workspace-change listener. */
  startWorkspaceChanges(): () => void;
  /** The timer scheduler, given the toast function (a toast with `open` opens a session on a click). */
  startTimerScheduler(toast: (text: string, level: "info" | "success" | "warning" | "error", open?: () => void) => void): () => void;
  /** The first-run onboarding check. */
  checkOnboarding(): void;
}
export const frameServicesSeam = createSeam<FrameServices>("frameServices", "functions", "the sessions list, timers and onboarding", {
  startWorkspaceChanges: () => () => {},
  startTimerScheduler: () => () => {},
  checkOnboarding: () => {},
});

/** The sessions list, shown by the sidebar. */
export const sessionsListSeam = createSeam<() => JSX.Element>("SessionsList", "component", "the sessions list", () => (
  <SeamPlaceholder seam="SessionsList" coming="Coming here: the sessions list." />
));

/** What the sidebar's account row is given: whether an account page shows, and where to go. */
export interface AccountRowProps {
  active: boolean;
  open(target: "profile" | "apps" | "settings"): void;
  /** Called when the pointer left the account row and its menu, which closed. */
  onMenuLeave?: () => void;
}
/** The account row at the sidebar's foot; the sidebar draws a plain row of the three entries until
 * the account panels land. */
export const accountRowSeam = createSeam<((props: AccountRowProps) => JSX.Element) | null>("AccountRow", "component", "the account row", null);

/** The friends' unread messages, counted while the sidebar shows; 0 until the friends poller lands. */
export const friendUnreadSeam = createSeam<{ useFriendUnreadCounter(): () => number }>("friendUnread", "functions", "the friends unread counter", {
  useFriendUnreadCounter: () => () => 0,
});

/** What the app-tab menus need of the apps: favourites, tipping, the source folder, marketplace
 * updates, dependency installs, mobile previews and the check whether the user manages an app's
 * access. Read inside reactive scopes where they answer a state. */
export interface AppMenuServices {
  isFavorite(appId: string): boolean;
  toggleFavorite(appId: string): Promise<unknown>;
  /** Tipping is offered unless the app is one of the user's own in the market list. */
  canTip(appId: string): boolean;
  loadSourceInfo(appId: string): Promise<void>;
  hasLocalSource(appId: string): boolean;
  revealSource(appId: string): Promise<{ ok: true; via: string } | { ok: false; error: string }>;
  /** The marketplace's newer version of the app, when it offers one. */
  updateFor(appId: string): { localVersion: string; latestVersion: string } | undefined;
  installUpdate(appId: string): Promise<{ ok: boolean; error?: string }>;
  /** The daemon's answer to installing the app's declared dependencies; null when it failed. */
  installDependencies(appId: string): Promise<{ success?: unknown; data?: unknown } | null>;
  mobilePreviewOn(appId: string): boolean;
  toggleMobilePreview(appId: string): void;
  /** A checker of whether the user manages an app, one opening (`context`) at a time. */
  createAccessCheck(onState: (state: unknown) => void): AppAccessCheck;
  managesApp(state: unknown, appId: string, context: unknown): boolean;
}
export interface AppAccessCheck {
  open(appId: string, context: unknown): void;
  close(): void;
  /** Asks the open check again (the same account renewed its token). */
  invalidate(): void;
  dispose(): void;
}
export const appMenuServicesSeam = createSeam<AppMenuServices>("appMenuServices", "functions", "the app-tab menus' app operations", {
  isFavorite: () => false,
  toggleFavorite: async () => {},
  canTip: () => false,
  loadSourceInfo: async () => {},
  hasLocalSource: () => false,
  revealSource: async () => ({ ok: false, error: "" }),
  updateFor: () => undefined,
  installUpdate: async () => ({ ok: false }),
  installDependencies: async () => null,
  mobilePreviewOn: () => false,
  toggleMobilePreview: () => {},
  createAccessCheck: (onState) => ({ open: () => onState(null), close: () => onState(null), invalidate: () => {}, dispose: () => {} }),
  managesApp: () => false,
});

/** A dialog the tab menu opens over the app pane. */
export interface AppMenuDialogProps {
  kind: "tip" | "ai-settings" | "manage-access";
  appId: string;
  appName: string;
  authorName: string;
  onClose(): void;
}
export const appMenuDialogSeam = createSeam<(props: AppMenuDialogProps) => JSX.Element>("AppMenuDialog", "component", "the app-tab menus' dialogs", () => null);
