// Saving the onboarding answers: the account is captured before the one strict batch of the four
// settings, the journey choice is stored only for that account, and skipping writes one setting.
import { describe, expect, it } from "vitest";
import type { JourneyChoiceTarget } from "../../../../src/conversation/home/state/homeStateEngine";
import { saveOnboardingAnswers, skipOnboarding } from "../../../../src/conversation/onboarding/onboardingSave";

function recorder(options: { target?: JourneyChoiceTarget | null; batchFails?: boolean; choiceStored?: boolean; identity?: number } = {}) {
  const log: unknown[] = [];
  const target = options.target === undefined ? { owner: "user-1", identityRevision: 3 } : options.target;
  return {
    log,
    deps: {
      async putSettingsBatch(changes: Record<string, unknown>, flags: { strict: true }) {
        log.push(["batch", changes, flags]);
        if (options.batchFails) throw new Error("HTTP 500");
      },
      journeys: {
        async captureJourneyChoiceTarget() {
          log.push(["capture"]);
          return target;
        },
        setJourneyChoice(choice: string, given: JourneyChoiceTarget | null) {
          log.push(["choice", choice, given]);
          return options.choiceStored ?? true;
        },
        identityRevision() {
          return options.identity ?? 3;
        },
      },
    },
  };
}

const answers = { role: "app_developer" as const, industry: "  金融  ", choice: "understand" as const };

describe("saveOnboardingAnswers", () => {
  it("captures the account, saves the four settings in one strict batch, then stores the choice for it", async () => {
    const { log, deps } = recorder();
    expect(await saveOnboardingAnswers(deps, answers, 3)).toBe("saved");
    expect(log).toEqual([
      ["capture"],
      ["batch", { "persona.role": "app_developer", "persona.roleCustom": "", "persona.industry": "金融", "persona.onboarded": "1" }, { strict: true }],
      ["choice", "understand", { owner: "user-1", identityRevision: 3 }],
    ]);
  });

  it.each([
    ["no account yet", { target: null }, "choiceUnavailable", ["capture"]],
    ["the account changed while saving", { choiceStored: false }, "choiceUnavailable", ["capture", "batch", "choice"]],
    ["the batch failed", { batchFails: true }, "saveFailed", ["capture", "batch"]],
    // Signed in to another account between opening the dialog (revision 3) and step 3.
    ["another account since the dialog opened", { identity: 4 }, "choiceUnavailable", []],
    ["another account once the account resolved", { target: { owner: "user-2", identityRevision: 4 }, identity: 3 }, "choiceUnavailable", ["capture"]],
  ])("answers %s", async (_name, options, result, steps) => {
    const { log, deps } = recorder(options);
    expect(await saveOnboardingAnswers(deps, answers, 3)).toBe(result);
    expect(log.map((entry) => (entry as unknown[])[0])).toEqual(steps);
  });
});

describe("skipOnboarding", () => {
  it("writes only that the questions were seen", async () => {
    const { log, deps } = recorder();
    expect(await skipOnboarding(deps)).toBe(true);
    expect(log).toEqual([["batch", { "persona.onboarded": "1" }, { strict: true }]]);
    expect(await skipOnboarding(recorder({ batchFails: true }).deps)).toBe(false);
  });
});
