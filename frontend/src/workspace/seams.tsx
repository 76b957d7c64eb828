// Where later pieces of the workspace plug in. Each seam shows (or does) something neutral that
// says what will come, until the owner's module fills it.
import type { JSX } from "solid-js";
import { createSeam, SeamPlaceholder, type Seam } from "../conversation/seams/seam";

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
export const sessionPageSeam = pageSeam("SessionPage", "the session page");
export const subagentViewSeam = pageSeam("SubagentView", "the subagent view");
export const archiveViewSeam = pageSeam("ArchiveView", "the archive view");

// The frame's slots.
export const sidebarSeam = createSeam<() => JSX.Element>("WorkspaceSidebar", "component", "the sidebar", () => (
  <SeamPlaceholder seam="WorkspaceSidebar" coming="Coming here: the sidebar and the sessions list." />
));
export const appPaneSeam = createSeam<() => JSX.Element>("AppPane", "component", "the app pane's tabs", () => (
  <div class="flex h-full min-h-0 flex-1 items-center justify-center p-6">
    <SeamPlaceholder seam="AppPane" coming="Coming here: the app pane's tabs." />
  </div>
));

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
  /** The timer scheduler, given the toast function. */
  startTimerScheduler(toast: (text: string, level: "info" | "success" | "warning" | "error") => void): () => void;
  /** The first-run onboarding check. */
  checkOnboarding(): void;
}
export const frameServicesSeam = createSeam<FrameServices>("frameServices", "functions", "the sessions list, timers and onboarding", {
  startWorkspaceChanges: () => () => {},
  startTimerScheduler: () => () => {},
  checkOnboarding: () => {},
});

/** A key binding of the shortcut table, as app frames get it. */
export interface ShortcutChord {
  id: string;
  key: string;
  meta: boolean;
  ctrl: boolean;
  shift: boolean;
  alt: boolean;
}
export interface ShortcutTable {
  /** Every binding for this platform. */
  chords(): ShortcutChord[];
  /** The label of a command's binding, e.g. "Ctrl+`", or "" when it has none. */
  label(id: string): string;
}
/** The pane toggle's own binding stands in until the sidebar's shortcut table lands. */
export const shortcutTableSeam = createSeam<ShortcutTable>("shortcutTable", "functions", "the shortcut table", {
  chords: () => [{ id: "layout.toggleRightPane", key: "`", meta: false, ctrl: false, shift: false, alt: false }],
  label: (id) => (id === "layout.toggleRightPane" ? "`" : ""),
});

/** The sessions list, shown by the sidebar. */
export const sessionsListSeam = createSeam<() => JSX.Element>("SessionsList", "component", "the sessions list", () => (
  <SeamPlaceholder seam="SessionsList" coming="Coming here: the sessions list." />
));
