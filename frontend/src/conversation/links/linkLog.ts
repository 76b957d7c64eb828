// The link chain's console lines. Targets lose their query and fragment (signed asset URLs and
// tokens live there), reasons lose them in every link they quote.
import { redactLink, redactLinksInText } from "../../foundation/bridge";

export type OpenOutcome = "app" | "system" | "missing" | "failed" | "declined";
export type OpenLogKind = "url" | "path" | "mailto";

export function logOpenOutcome(kind: OpenLogKind, target: string, outcome: OpenOutcome): void {
  console.info("[link-chain] outcome", {
    kind,
    target: redactLink(target),
    outcome: outcome === "failed" ? "dead" : outcome,
  });
}

export function warnAppChainFailed(target: string, reason: string): void {
  console.warn("[link-chain] App 链失败，回退系统打开", {
    target: redactLink(target),
    reason: redactLinksInText(reason),
  });
}
