// Loading the journey catalog for a language: every rule of the catalog is checked, placeholders
// become app mentions, and the copy must fit its budgets.
import { isValidPluginId } from "../../../foundation/daemon";
import type { Language } from "../../../foundation/i18n/language";
import { writeAppMention } from "../../composer/mentions/mentionMarkup";
import { codePoints, plainCopyText } from "../attention/copyRules";
import { JOURNEY_IDS, type JourneyId, type RawJourneyCatalog } from "./journeyCatalog";

export interface Journey {
  id: JourneyId;
  label: string;
  tip: string;
  /** The prompt with app mentions in place of its placeholders. */
  prompt: string;
}

const BUDGETS = {
  zh: { label: 10, tip: 6, prompt: 4096 },
  en: { label: 48, tip: 24, prompt: 8192 },
} as const;

const PLACEHOLDER = /\{\{app:([^{}]*)\}\}/g;
const APP_LINK = /zuvi-app:\/\/([^\s()[\]/?#]*)/gi;
const isText = (value: unknown): value is string => typeof value === "string" && value.trim() !== "";
const isObject = (value: unknown): value is Record<string, unknown> => Boolean(value) && typeof value === "object" && !Array.isArray(value);

export class JourneyCatalogError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "JourneyCatalogError";
  }
}

const fail = (message: string): never => {
  throw new JourneyCatalogError(message);
};

/** The eight journeys in the catalog's order, for a language; throws `JourneyCatalogError`. */
export function loadJourneys(catalog: RawJourneyCatalog, language: Language): Journey[] {
  const apps = (catalog as { apps?: unknown }).apps;
  if (!isObject(apps)) fail("Invalid journey application");
  for (const [id, names] of Object.entries(apps as Record<string, unknown>)) {
    if (!isValidPluginId(id) || !isObject(names) || !isText(names.zh) || !isText(names.en)) fail("Invalid journey application");
  }
  const known = apps as Record<string, { zh: string; en: string }>;
  const entries = (catalog as { journeys?: unknown }).journeys;
  if (!Array.isArray(entries) || entries.length !== JOURNEY_IDS.length) fail("Expected eight version-2 journey entries");
  const seen = new Set<string>();
  const budget = BUDGETS[language];
  return (entries as unknown[]).map((entry) => {
    const id = isObject(entry) ? entry.id : undefined;
    if (typeof id !== "string" || !(JOURNEY_IDS as readonly string[]).includes(id) || seen.has(id)) fail("Invalid or duplicate journey ID");
    seen.add(id as string);
    const row = entry as Record<string, unknown>;
    for (const lang of ["zh", "en"] as const) {
      const copy = row[lang];
      if (!isObject(copy) || !isText(copy.label) || !isText(copy.tip) || !isText(copy.prompt)) fail("Missing journey copy");
    }
    const copy = row[language] as { label: string; tip: string; prompt: string };
    const prompt = copy.prompt.replace(PLACEHOLDER, (_all, appId: string) => {
      const app = Object.hasOwn(known, appId) ? known[appId] : undefined;
      if (!app) fail("Unknown journey application");
      return writeAppMention(app![language], appId);
    });
    if (prompt.includes("{{app:")) fail("Invalid journey application placeholder");
    for (const match of prompt.matchAll(APP_LINK)) {
      const appId = match[1]!;
      if (!isValidPluginId(appId) || !Object.hasOwn(known, appId)) fail("Unknown journey application link");
    }
    const label = copy.label.trim();
    const tip = copy.tip.trim();
    const fits =
      !/[\r\n]/.test(label) &&
      !/[\r\n]/.test(tip) &&
      codePoints(label) <= budget.label &&
      codePoints(tip) <= budget.tip &&
      codePoints(plainCopyText(prompt)) <= budget.prompt &&
      codePoints(prompt) <= budget.prompt * 4;
    if (!fits) fail("Journey copy exceeds its title or complete-prompt budget");
    return { id: id as JourneyId, label, tip, prompt };
  });
}

/** Whether a journey's copy fits its budgets (the headline shows only such journeys). */
export function journeyFits(journey: Journey, language: Language): boolean {
  const budget = BUDGETS[language];
  return (
    codePoints(journey.label) <= budget.label &&
    codePoints(journey.tip) <= budget.tip &&
    codePoints(plainCopyText(journey.prompt)) <= budget.prompt
  );
}

/** The first unclicked journey at or after the cursor (wrapping), and the cursor after it. */
export function nextJourney(journeys: readonly Journey[], clicked: ReadonlySet<string>, cursor: number): { journey: Journey; cursor: number } | null {
  const count = journeys.length;
  for (let step = 0; step < count; step += 1) {
    const index = (cursor + step) % count;
    const journey = journeys[index]!;
    if (!clicked.has(journey.id)) return { journey, cursor: (index + 1) % count };
  }
  return null;
}
