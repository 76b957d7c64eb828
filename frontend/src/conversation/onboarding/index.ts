// First-run onboarding: fills the workspace's onboarding check and its overlay.
import { frameServicesSeam, globalOverlaySeams } from "../../workspace/seams";
import { OnboardingOverlay } from "./OnboardingOverlay";
import { showOnboardingIfNeeded } from "./onboardingState";

export { closeOnboarding, onboardingOpen, openOnboarding, showOnboardingIfNeeded } from "./onboardingState";
export type { JourneyChoiceStore } from "./onboardingSave";
export { PersonaOnboardingDialog } from "./PersonaOnboardingDialog";

frameServicesSeam.fill({ ...frameServicesSeam.get(), checkOnboarding: () => void showOnboardingIfNeeded() });
globalOverlaySeams.OnboardingDialog.fill(OnboardingOverlay);
