// The first-run dialog: who the user is, their industry, and whether the home page shows the
// starter journeys. Answers stay in place when saving fails.
import { createSignal, For, Match, Show, Switch, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { getSetting, putSettingsBatch } from "../../foundation/settings";
import { Button, ModalDialog } from "../../foundation/ui";
import { homeState } from "../home/windowHomeState";
import type { GuideChoice } from "../home/state/ledger";
import { INDUSTRY_CHIPS, isPersonaRole, PERSONA_ROLES, saveOnboardingAnswers, skipOnboarding, type PersonaRole } from "./onboardingSave";
import { closeOnboarding } from "./onboardingState";

const saveDeps = () => ({ putSettingsBatch, journeys: homeState });

export function PersonaOnboardingDialog(): JSX.Element {
  const storedRole = getSetting<unknown>("persona.role");
  const storedIndustry = getSetting<unknown>("persona.industry");
  const [step, setStep] = createSignal<1 | 2 | 3>(1);
  const [role, setRole] = createSignal<PersonaRole | null>(isPersonaRole(storedRole) ? storedRole : null);
  const [industry, setIndustry] = createSignal(typeof storedIndustry === "string" ? storedIndustry : "");
  const [saving, setSaving] = createSignal(false);
  const [error, setError] = createSignal<string | null>(null);
  const title = translate("persona.onboarding.dialogTitle");
  // The account the answers are for. After a refusal the user checks the account and retries,
  // so the retry is for the account signed in by then.
  let openedIdentity = homeState.identityRevision();

  async function skip() {
    setSaving(true);
    setError(null);
    const skipped = await skipOnboarding({ putSettingsBatch });
    setSaving(false);
    if (skipped) closeOnboarding();
    else setError(translate("persona.onboarding.saveFailed"));
  }

  async function choose(choice: GuideChoice) {
    const chosenRole = role();
    if (!chosenRole) return setStep(1);
    setSaving(true);
    setError(null);
    const result = await saveOnboardingAnswers(saveDeps(), { role: chosenRole, industry: industry(), choice }, openedIdentity);
    setSaving(false);
    if (result === "saved") return closeOnboarding();
    if (result === "choiceUnavailable") openedIdentity = homeState.identityRevision();
    setError(translate(result === "choiceUnavailable" ? "persona.onboarding.choiceUnavailable" : "persona.onboarding.saveFailed"));
  }

  const card = "flex w-full flex-col items-start gap-0.5 rounded-lg border border-border px-3 py-2.5 text-left hover:bg-panel-2 disabled:opacity-50";

  return (
    <ModalDialog label={title} onClose={() => undefined} widthClass="w-[480px]">
      <div class="flex flex-col gap-4 p-5 text-sm" aria-busy={saving()} data-testid="onboarding-dialog" data-step={step()}>
        <div class="flex items-center justify-between gap-2">
          <h2 class="text-base font-medium">{title}</h2>
          <span class="text-xs text-muted">{translate("persona.onboarding.step", { n: step() })}</span>
        </div>
        <Switch>
          <Match when={step() === 1}>
            <div>
              <h3 class="font-medium">{translate("persona.onboarding.roleTitle")}</h3>
              <p class="text-xs text-muted">{translate("persona.onboarding.roleSub")}</p>
            </div>
            <div class="flex flex-col gap-2">
              <For each={PERSONA_ROLES}>
                {(id) => (
                  <button
                    type="button"
                    class={`${card} ${role() === id ? "border-accent" : ""}`}
                    aria-pressed={role() === id}
                    disabled={saving()}
                    onClick={() => {
                      setRole(id);
                      setStep(2);
                    }}
                    data-testid={`onboarding-role-${id}`}
                  >
                    <span class="font-medium">{translate(`persona.role.${id}`)}</span>
                    <span class="text-xs text-muted">{translate(`persona.onboarding.roleDesc.${id}`)}</span>
                  </button>
                )}
              </For>
            </div>
          </Match>
          <Match when={step() === 2}>
            <div>
              <h3 class="font-medium">{translate("persona.onboarding.industryTitle")}</h3>
              <p class="text-xs text-muted">{translate("persona.onboarding.industrySub")}</p>
            </div>
            <div class="flex flex-wrap gap-1.5">
              <For each={INDUSTRY_CHIPS}>
                {(id) => (
                  <button
                    type="button"
                    class="rounded-full border border-border px-2.5 py-1 text-xs hover:bg-panel-2 disabled:opacity-50"
                    disabled={saving()}
                    onClick={() => setIndustry(translate(`persona.industryChip.${id}`))}
                    data-testid={`onboarding-chip-${id}`}
                  >
                    {translate(`persona.industryChip.${id}`)}
                  </button>
                )}
              </For>
            </div>
            <input
              class="rounded-md border border-border bg-transparent px-2.5 py-1.5 text-sm"
              placeholder={translate("persona.onboarding.industryPlaceholder")}
              value={industry()}
              disabled={saving()}
              onInput={(event) => setIndustry(event.currentTarget.value)}
              onKeyDown={(event) => {
                if (event.key === "Enter" && !event.isComposing) setStep(3);
              }}
              data-testid="onboarding-industry"
            />
            <div class="flex justify-between">
              <Button disabled={saving()} onClick={() => setStep(1)} data-testid="onboarding-back">
                {translate("persona.onboarding.back")}
              </Button>
              <Button variant="primary" disabled={saving()} onClick={() => setStep(3)} data-testid="onboarding-continue">
                {translate("persona.onboarding.continue")}
              </Button>
            </div>
          </Match>
          <Match when={step() === 3}>
            <div>
              <h3 class="font-medium">{translate("persona.onboarding.guideTitle")}</h3>
              <p class="text-xs text-muted">{translate("persona.onboarding.guideSub")}</p>
            </div>
            <div class="flex flex-col gap-2">
              <For each={["master", "understand"] as const}>
                {(choice) => (
                  <button type="button" class={card} disabled={saving()} onClick={() => void choose(choice)} data-testid={`onboarding-guide-${choice}`}>
                    <span class="font-medium">{translate(`persona.onboarding.${choice}Title`)}</span>
                    <span class="text-xs text-muted">{translate(`persona.onboarding.${choice}Hint`)}</span>
                  </button>
                )}
              </For>
            </div>
            <div>
              <Button disabled={saving()} onClick={() => setStep(2)} data-testid="onboarding-back">
                {translate("persona.onboarding.back")}
              </Button>
            </div>
          </Match>
        </Switch>
        <Show when={error()}>
          <p role="alert" class="text-xs text-danger" data-testid="onboarding-error">
            {error()}
          </p>
        </Show>
        <div class="flex justify-end">
          <Button variant="ghost" disabled={saving()} onClick={() => void skip()} data-testid="onboarding-skip">
            {translate("persona.onboarding.skip")}
          </Button>
        </div>
      </div>
    </ModalDialog>
  );
}
