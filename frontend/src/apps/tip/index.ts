// Tipping an app's rules; the dialog (TipDialog.tsx) is imported where it is shown.
export { formatPoints, parseTipAmount, tipFailure, TIP_MAX, TIP_MESSAGE_MAX, TIP_PRESETS } from "./tipRules";
