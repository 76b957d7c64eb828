// The dialog on the document body while onboarding is open.
import { Show, type JSX } from "solid-js";
import { PersonaOnboardingDialog } from "./PersonaOnboardingDialog";
import { onboardingOpen } from "./onboardingState";

export function OnboardingOverlay(): JSX.Element {
  return (
    <Show when={onboardingOpen()}>
      <PersonaOnboardingDialog />
    </Show>
  );
}
