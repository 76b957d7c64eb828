// Workspace paths: the window address below "/agent" and the agent pane's own paths are written
// the same way, so both routers compare normalised paths.
import { isValidPluginId } from "../../foundation/daemon";

/** The router's base: the window address of the workspace. */
export const AGENT_BASE = "/agent";

const AGENT_PREFIX = /^\/agent(?=[/?#]|$)/;
const STANDALONE = /^\/(?:settings|profile|timers|apps|messages)(?=[/?#]|$)/;
const SETTINGS = /^\/settings(?=[/?#]|$)/;
const PENDING_SESSION = /^\/session\/__pending__(?=[/?#]|$)/;

/** Trimmed, with a leading "/", without a leading "/agent"; "" becomes "/", "?x" becomes "/?x". */
export function normalizeAgentPath(path: string | null | undefined): string {
  let value = (path ?? "").trim();
  if (!value) return "/";
  if (!value.startsWith("/")) value = `/${value}`;
  value = value.replace(AGENT_PREFIX, "");
  if (!value) return "/";
  if (value.startsWith("?") || value.startsWith("#")) value = `/${value}`;
  return value;
}

/** Settings, profile, timers, apps and messages: pages shown over the agent pane. */
export const isStandaloneRoute = (path: string): boolean => STANDALONE.test(normalizeAgentPath(path));
export const isSettingsRoute = (path: string): boolean => SETTINGS.test(normalizeAgentPath(path));
/** The address shown while a first prompt's session is being created. */
export const isPendingSessionPath = (path: string): boolean => PENDING_SESSION.test(normalizeAgentPath(path));

const APP_TABS = new Set(["all", "mine", "published", "leaderboard"]);

export interface AppsTarget {
  tab?: unknown;
  appId?: unknown;
  section?: unknown;
}

/** "/apps[/<tab>][?app=<id>&section=reviews]": unknown tabs, invalid app ids and sections other
 * than "reviews" are dropped. */
export function buildAppsPath(target: AppsTarget = {}): string {
  const tab = typeof target.tab === "string" && APP_TABS.has(target.tab) ? `/${target.tab}` : "";
  const query = new URLSearchParams();
  if (isValidPluginId(target.appId)) query.set("app", target.appId);
  if (target.section === "reviews") query.set("section", "reviews");
  const search = query.toString();
  return `/apps${tab}${search ? `?${search}` : ""}`;
}

/** The session id of an account's friend, as the messages event carries it. */
const PEER_ID = /^[1-9][0-9]{0,18}$/;
export const isPeerId = (value: unknown): value is string => typeof value === "string" && PEER_ID.test(value);
