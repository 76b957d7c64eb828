// The settings sections in display order, how a route parameter picks one, and the active section
// shared by everything that opens the settings page.
import { createSignal } from "solid-js";

export const SETTINGS_SECTION_IDS = [
  "deps",
  "providers",
  "permissions",
  "tools",
  "extensions",
  "mcp",
  "skills",
  "memory",
  "display",
  "storage",
  "personalization",
  "usage",
  "pricing",
  "mobile",
  "privacy",
  "about",
] as const;

export type SettingsSectionId = (typeof SETTINGS_SECTION_IDS)[number];

export const DEFAULT_SETTINGS_SECTION: SettingsSectionId = "providers";

const KNOWN = new Set<string>(SETTINGS_SECTION_IDS);
// Older links name the mobile section by its former title.
const ALIASES: Record<string, SettingsSectionId> = { directConnect: "mobile" };

export function isSettingsSectionId(value: unknown): value is SettingsSectionId {
  return typeof value === "string" && KNOWN.has(value);
}

/** The section a route parameter names; anything unknown (or none) is the providers section. */
export function resolveSettingsSection(parameter: string | null | undefined): SettingsSectionId {
  if (!parameter) return DEFAULT_SETTINGS_SECTION;
  const aliased = Object.hasOwn(ALIASES, parameter) ? ALIASES[parameter] : parameter;
  return isSettingsSectionId(aliased) ? aliased : DEFAULT_SETTINGS_SECTION;
}

/** The route parameter of a settings path ("/settings/tools?x" → "tools"), decoded; "" when none. */
export function settingsParameterOfPath(path: string): string {
  const match = /^(?:\/agent)?\/settings(?:\/([^/?#]*))?/.exec(path);
  if (!match?.[1]) return "";
  try {
    return decodeURIComponent(match[1]);
  } catch {
    return match[1];
  }
}

export const settingsSectionPath = (id: SettingsSectionId): string => `/settings/${id}`;

const [activeSection, setActiveSectionSignal] = createSignal<SettingsSectionId>(DEFAULT_SETTINGS_SECTION);

/** The section the settings page shows. */
export const activeSettingsSection = activeSection;

export function setActiveSettingsSection(id: SettingsSectionId): void {
  setActiveSectionSignal(id);
}
