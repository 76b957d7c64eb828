// First-run onboarding: the check the workspace runs when it mounts and the overlay it draws.
export { OnboardingOverlay } from "./OnboardingOverlay";
export { closeOnboarding, onboardingOpen, openOnboarding, showOnboardingIfNeeded } from "./onboardingState";
export type { JourneyChoiceStore } from "./onboardingSave";
export { PersonaOnboardingDialog } from "./PersonaOnboardingDialog";
