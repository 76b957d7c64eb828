// What the workspace starts once the engine is there, each step once per page, in a fixed order.
// Steps owned by pages that come later are empty slots until their module fills them.
import { initLanguage } from "../../foundation/i18n";
import { initAgentTheme } from "../../foundation/settings";

export const STARTUP_STEP_ORDER = [
  "theme",
  "language",
  /** Display preferences of the settings' display section. */
  "displayPreferences",
  /** Session-end and pending-interaction notifications and the pending-request counter. */
  "sessionNotifications",
  /** The shell's "notification-click" subscription. */
  "notificationClick",
] as const;
export type StartupStepName = (typeof STARTUP_STEP_ORDER)[number];

type StartupStep = () => void | Promise<unknown>;

const logFailure = (name: string) => (error: unknown) => console.warn(`[agent] start-up step ${name} failed`, error);

const steps = new Map<StartupStepName, StartupStep>([
  ["theme", () => initAgentTheme()],
  ["language", () => initLanguage()],
]);
const ran = new Set<StartupStepName>();

/** Puts the owner's step into its slot (before the gate opens, or it runs only on the next page). */
export function fillStartupStep(name: StartupStepName, step: StartupStep): void {
  steps.set(name, step);
}

/** Runs every step that has not run on this page yet. A failing step does not stop the others. */
export function runStartupSteps(): void {
  for (const name of STARTUP_STEP_ORDER) {
    if (ran.has(name)) continue;
    const step = steps.get(name);
    if (!step) continue;
    ran.add(name);
    try {
      const result = step();
      if (result instanceof Promise) result.catch(logFailure(name));
    } catch (error) {
      logFailure(name)(error);
    }
  }
}
