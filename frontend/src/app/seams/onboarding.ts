// First-run onboarding: the workspace runs its check when it mounts and draws its overlay.
import { OnboardingOverlay, showOnboardingIfNeeded } from "../../conversation/onboarding";
import { frameServicesSeam, globalOverlaySeams } from "../../workspace/seams";

frameServicesSeam.fill({ ...frameServicesSeam.get(), checkOnboarding: () => void showOnboardingIfNeeded() });
globalOverlaySeams.OnboardingDialog.fill(OnboardingOverlay);
