// The font size and reduced motion take effect once per page as a start-up step of the workspace.
import { fillStartupStep } from "../../kernel/startupSteps";
import { applyDisplayPreferences } from "./displayPreferences";

fillStartupStep("displayPreferences", applyDisplayPreferences);

export { DisplaySection } from "./DisplaySection";
export * from "./displayPreferences";
