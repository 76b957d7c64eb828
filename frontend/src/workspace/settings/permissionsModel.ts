// How the permission settings read when a key is unset or holds something unexpected.
export type PermissionMode = "always-ask" | "write" | "yolo";
export type HeadlessPolicy = "deny" | "allow-read";
export type RuleDecision = "allow" | "ask" | "deny";

export interface PermissionRule {
  tool: string;
  pathPattern?: string;
  cmdPattern?: string;
  decision: RuleDecision;
  source?: string;
}

export const PERMISSION_MODES: readonly PermissionMode[] = ["always-ask", "write", "yolo"];

/** Anything but a known mode reads as "yolo" (only shown: it is written back only on a click). */
export const readPermissionMode = (value: unknown): PermissionMode =>
  PERMISSION_MODES.includes(value as PermissionMode) ? (value as PermissionMode) : "yolo";

export const readHeadlessPolicy = (value: unknown): HeadlessPolicy => (value === "allow-read" ? "allow-read" : "deny");

/** A boolean setting whose default is on. */
export const readOnByDefault = (value: unknown): boolean => value !== false;

export function readRules(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

/** What a rule matches: its path pattern, else its command pattern, else a dash. */
export function ruleMatchText(rule: Partial<PermissionRule>): string {
  if (typeof rule.pathPattern === "string" && rule.pathPattern) return rule.pathPattern;
  if (typeof rule.cmdPattern === "string" && rule.cmdPattern) return rule.cmdPattern;
  return "—";
}
