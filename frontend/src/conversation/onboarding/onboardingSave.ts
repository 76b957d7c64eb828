// Saving the onboarding answers: the four persona settings in one strict batch, then the journey
// choice for the account captured before the save, which must still be the signed-in one, and
// the account the dialog was opened under: a sign-in to another account meanwhile refuses it.
import type { JourneyChoiceTarget } from "../home/state/homeStateEngine";
import type { GuideChoice } from "../home/state/ledger";

/** The window's home state as the save uses it: the account to hold the choice, and the choice. */
export interface JourneyChoiceStore {
  /** The current account's target, or null while no account is known. */
  captureJourneyChoiceTarget(): Promise<JourneyChoiceTarget | null>;
  /** Stores the choice when the target still matches the current account; false otherwise. */
  setJourneyChoice(choice: GuideChoice, target: JourneyChoiceTarget | null): boolean;
  /** Counts sign-ins, sign-outs and account switches (and stored choices). */
  identityRevision(): number;
}

export const PERSONA_ROLES = ["dev_pro", "app_developer", "ai_explorer"] as const;
export type PersonaRole = (typeof PERSONA_ROLES)[number];
export const INDUSTRY_CHIPS = ["it", "finance", "education", "healthcare", "manufacturing", "retail", "media", "design"] as const;

export const isPersonaRole = (value: unknown): value is PersonaRole => PERSONA_ROLES.includes(value as PersonaRole);

export type OnboardingSaveResult = "saved" | "choiceUnavailable" | "saveFailed";

export interface OnboardingSaveDeps {
  putSettingsBatch(changes: Record<string, unknown>, options: { strict: true }): Promise<unknown>;
  journeys: JourneyChoiceStore;
}

/**
 * Saves the answers for the account the dialog was opened under (`openedIdentity`, the identity
 * revision then); when the account changed since, nothing is written and the choice is refused.
 */
export async function saveOnboardingAnswers(
  deps: OnboardingSaveDeps,
  answers: { role: PersonaRole; industry: string; choice: GuideChoice },
  openedIdentity: number,
): Promise<OnboardingSaveResult> {
  if (deps.journeys.identityRevision() !== openedIdentity) return "choiceUnavailable";
  let target;
  try {
    target = await deps.journeys.captureJourneyChoiceTarget();
  } catch {
    return "saveFailed";
  }
  if (!target || target.identityRevision !== openedIdentity) return "choiceUnavailable";
  try {
    await deps.putSettingsBatch(
      { "persona.role": answers.role, "persona.roleCustom": "", "persona.industry": answers.industry.trim(), "persona.onboarded": "1" },
      { strict: true },
    );
  } catch {
    return "saveFailed";
  }
  try {
    return deps.journeys.setJourneyChoice(answers.choice, target) ? "saved" : "choiceUnavailable";
  } catch {
    return "choiceUnavailable";
  }
}

/** Skipping stores only that the questions were seen. */
export async function skipOnboarding(deps: Pick<OnboardingSaveDeps, "putSettingsBatch">): Promise<boolean> {
  try {
    await deps.putSettingsBatch({ "persona.onboarded": "1" }, { strict: true });
    return true;
  } catch {
    return false;
  }
}
