// The home state's journey choice for the signed-in account, reached through a seam until the home
// page lands; the window's home state fills it.
import { createSeam } from "../seams/seam";

export type GuideChoice = "master" | "understand";

/** The account a choice belongs to, captured before saving and checked again when storing it. */
export interface JourneyChoiceTarget {
  owner: string;
  identityRevision: number;
}

export interface JourneyChoiceStore {
  /** The current account's target, or null while no account is known. */
  captureJourneyChoiceTarget(): Promise<JourneyChoiceTarget | null>;
  /** Stores the choice when the target still matches the current account; false otherwise. */
  setJourneyChoice(choice: GuideChoice, target: JourneyChoiceTarget | null): boolean;
}

export const journeyChoiceSeam = createSeam<JourneyChoiceStore>("journeyChoice", "functions", "the home page's journey choice", {
  // Without the home state nothing can hold the choice for an account.
  captureJourneyChoiceTarget: async () => null,
  setJourneyChoice: () => false,
});
