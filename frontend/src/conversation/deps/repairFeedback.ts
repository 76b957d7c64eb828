// What the AI repair button and the copy button tell the user about each outcome.
import { translate } from "../../foundation/i18n";
import type { ToastLevel } from "../../foundation/ui";
import { REPAIR_NO_MODEL, type CopyOutcome, type RepairOutcome } from "./dependencyRepair";

export interface RepairToast {
  level: ToastLevel;
  text: string;
  /** A session the toast reopens when clicked. */
  sessionId?: string;
}

export function repairToast(outcome: RepairOutcome): RepairToast | null {
  switch (outcome.kind) {
    case "submitted":
      return null;
    case "busy":
      return { level: "info", text: translate("settings.deps.repairBusy") };
    case "not_applicable":
      return { level: "info", text: translate("settings.deps.repairNotApplicable") };
    case "state_changed":
      return { level: "info", text: translate("settings.deps.repairStateChanged") };
    case "failed": {
      const key =
        outcome.error === REPAIR_NO_MODEL ? "settings.deps.repairNoModel" : outcome.text ? "settings.deps.repairFailed" : "settings.deps.repairFetchFailed";
      const text = key === "settings.deps.repairNoModel" ? translate(key) : `${translate(key)}：${outcome.error}`;
      return { level: "error", text, ...(outcome.sessionId ? { sessionId: outcome.sessionId } : {}) };
    }
  }
}

export function copyToast(outcome: CopyOutcome): RepairToast {
  if (outcome === "copied") return { level: "success", text: translate("settings.deps.copied") };
  if (outcome === "no_text") return { level: "error", text: translate("settings.deps.repairFetchFailed") };
  if (outcome === "copy_failed") return { level: "error", text: translate("settings.deps.copyFailed") };
  if (outcome === "not_applicable") return { level: "info", text: translate("settings.deps.repairNotApplicable") };
  return { level: "error", text: outcome.error };
}
