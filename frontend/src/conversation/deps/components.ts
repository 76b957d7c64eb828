// The dependency views, for the home page and the dependency settings.
export { CloudSignInStrip } from "./CloudSignInStrip";
export { CoreBlockedNotice } from "./CoreBlockedNotice";
export { DefenderConsentPanel, type DefenderConsentPanelProps } from "./DefenderConsentPanel";
export { DefenderOfferButton } from "./DefenderOfferButton";
export { DefenderReceiptList } from "./DefenderReceiptList";
export { DependencyDetails } from "./DependencyDetails";
export { DependencyRepairActions } from "./DependencyRepairActions";
export { MemoryStatusStrip } from "./MemoryStatusStrip";
