// Seams of the session page to pieces that land beside it: the home state's account facts that
// guard the "viewed" marks.
import { createSeam } from "./seam";

export interface HomeAccountFacts {
  /** The home state's owner, or null while unknown. */
  owner(): string | null;
  accountScope(): string | null;
  accountGeneration(): number;
  identityRevision(): number;
  /** Resolves the signed-in account; answers whether an owner is known afterwards. */
  ensureAccount(): Promise<boolean>;
}

// Until the home state lands no account is known, so no "viewed" mark is written.
export const homeAccountFactsSeam = createSeam<HomeAccountFacts>("homeAccountFacts", "functions", "the home state's account facts", {
  owner: () => null,
  accountScope: () => null,
  accountGeneration: () => 0,
  identityRevision: () => 0,
  ensureAccount: async () => false,
});
