// Seams to the mini-apps: app links, the catalogue's opening of apps, the favourites button, the
// daemon's external opener and the timer card of a session started by a timer.
import type { JSX } from "solid-js";
import { createSeam, placeholderCall, SeamPlaceholder } from "./seam";

export interface AppLink {
  appId: string;
  action: string | null;
  params: Record<string, string>;
  /** The canonical form of the link. */
  href: string;
}

export interface AppLinks {
  /** The parsed link, or null when the text is no valid "zuvi-app://" link. */
  parseAppLink(text: string): AppLink | null;
}

export const appLinksSeam = createSeam<AppLinks>("appLinks", "functions", "app links", {
  // Until app links land no text counts as one, so the renderer keeps plain links.
  parseAppLink: () => null,
});

export interface AppCatalogue {
  /** Opens an app link (or the app's details when it is not installed). */
  openAppLink(link: string): Promise<void>;
  openAppById(appId: string): Promise<void>;
}

const CATALOGUE_COMING = "opening apps from the app catalogue";
export const appCatalogueSeam = createSeam<AppCatalogue>("appCatalogue", "functions", CATALOGUE_COMING, {
  openAppLink: () => placeholderCall("appCatalogue", CATALOGUE_COMING),
  openAppById: () => placeholderCall("appCatalogue", CATALOGUE_COMING),
});

const FAVORITES_COMING = "the favourite apps button";
export const favoritesButtonSeam = createSeam<(props: { class?: string }) => JSX.Element>(
  "FavoritesButton",
  "component",
  FAVORITES_COMING,
  () => <SeamPlaceholder seam="FavoritesButton" coming={`Coming here: ${FAVORITES_COMING}.`} inline />,
);

export type ExternalTargetAction = "default-app" | "reveal" | "system-browser";
export type ExternalTargetOutcome = { ok: true } | { ok: false; error: string; code?: string };

// Filled by the mini-apps' client; until then opening answers a refusal naming the seam.
export const openExternalTargetSeam = createSeam<(action: ExternalTargetAction, target: string) => Promise<ExternalTargetOutcome>>(
  "openExternalTarget",
  "function",
  "opening files and folders through the daemon",
  async () => ({ ok: false, error: "seam_not_filled:openExternalTarget" }),
);

export interface TimerSessionCard {
  timerId: string;
  name: string;
  schedule: string;
  run: number;
}

/** The timer that started a session, or null (no timer, or timers not loaded). */
export const timerSessionCardSeam = createSeam<(sessionId: string) => TimerSessionCard | null>(
  "timerSessionCard",
  "function",
  "the timer card of sessions started by a timer",
  () => null,
);

export interface MentionableApp {
  id: string;
  name: string;
  icon?: string;
  installed: boolean;
}

export interface AppMentionCatalog {
  /** The catalogue's apps for a "#" query. */
  search(query: string): Promise<MentionableApp[]>;
  /** The apps known now, for colouring inline app links (empty until loaded). */
  known(): MentionableApp[];
  /** Loads the catalogue when it is empty. */
  ensureLoaded(): void;
  /** Opens the app context menu for an app at a point of the window. */
  openContextMenu(appId: string, x: number, y: number): void;
}

// Until the catalogue lands, "#" finds no apps and inline links show as not installed.
export const appMentionCatalogSeam = createSeam<AppMentionCatalog>("appMentionCatalog", "functions", "the app catalogue for app mentions", {
  search: async () => [],
  known: () => [],
  ensureLoaded: () => {},
  openContextMenu: () => {},
});

export interface AppActions {
  /** The actions menu of an app (open, install, review, favourite) at a point of the window. */
  showAppActions(appId: string, x: number, y: number, link?: string): void;
  /** Loads the app catalogue again (the installed flags of mentioned apps). */
  refreshAppCatalog(): Promise<void>;
  /** Whether the catalogue lists the app as installed (false while it is not loaded). */
  isAppInstalled(appId: string): boolean;
}

const APP_ACTIONS_COMING = "the app actions menu and the app catalogue";
export const appActionsSeam = createSeam<AppActions>("appActions", "functions", APP_ACTIONS_COMING, {
  showAppActions: () => placeholderCall("appActions", APP_ACTIONS_COMING),
  refreshAppCatalog: () => Promise.resolve(),
  isAppInstalled: () => false,
});
