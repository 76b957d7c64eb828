// The rules of the memory section that do not need the page: what a knob or text field saves on
// blur, which bank is current, the phone check of an invitation, the export's file name, and the
// two-click confirmation of destructive buttons.
export const MEMORY_KNOBS = ["maxRolloutAgeDays", "minRolloutIdleHours", "maxRolloutsPerStartup", "summaryInjectionTokenLimit"] as const;
export type MemoryKnob = (typeof MEMORY_KNOBS)[number];
export const KNOB_PLACEHOLDERS: Record<MemoryKnob, number> = { maxRolloutAgeDays: 30, minRolloutIdleHours: 12, maxRolloutsPerStartup: 64, summaryInjectionTokenLimit: 5000 };

export type BlurOutcome<T> = { kind: "unchanged" } | { kind: "invalid" } | { kind: "save"; value: T };

/** A knob field left with `text`: empty restores the default (null); else a finite number above 0. */
export function knobOnBlur(text: string, current: number | null | undefined): BlurOutcome<number | null> {
  const trimmed = text.trim();
  const value = trimmed === "" ? null : Number(trimmed);
  if (value !== null && !(Number.isFinite(value) && value > 0)) return { kind: "invalid" };
  return value === (current ?? null) ? { kind: "unchanged" } : { kind: "save", value };
}

/** A text field left with `text`: its trimmed value, empty meaning null, saved only when it changed. */
export function textOnBlur(text: string, current: string | null | undefined): BlurOutcome<string | null> {
  const value = text.trim() || null;
  return value === (current?.trim() || null) ? { kind: "unchanged" } : { kind: "save", value };
}

/** The part of a bank id after its first ":". */
export const bankShortName = (id: string): string => (id.includes(":") ? id.slice(id.indexOf(":") + 1) : id);

/** The bank memories go to now: per project "zad-<workspace>", else the configured id, else "zad". */
export function currentBankName(hindsight: { scoping?: string; bankId?: string | null } | undefined, workspaceName: string | null | undefined): string {
  if (hindsight?.scoping === "per-project") return workspaceName ? `zad-${workspaceName}` : "zad";
  return hindsight?.bankId?.trim() || "zad";
}

const PHONE = /^\+?[0-9][0-9 -]{4,18}[0-9]$/;
export const isInvitePhone = (text: string): boolean => PHONE.test(text);

/** "memory-<short name>-<YYYYMMDD>.json" in local time. */
export function bankExportFileName(bankId: string, now: Date): string {
  const day = `${now.getFullYear()}${String(now.getMonth() + 1).padStart(2, "0")}${String(now.getDate()).padStart(2, "0")}`;
  return `memory-${bankShortName(bankId)}-${day}.json`;
}

/** A button that asks for a second click within `windowMs`: `press` answers true on the confirming
 * click; a click after the window only arms it again. */
export function createTwoClick(windowMs: number, now: () => number = Date.now) {
  let armedAt: number | null = null;
  return {
    press(): boolean {
      const time = now();
      if (armedAt !== null && time - armedAt <= windowMs) {
        armedAt = null;
        return true;
      }
      armedAt = time;
      return false;
    },
    armed: (): boolean => armedAt !== null && now() - armedAt <= windowMs,
    disarm: (): void => void (armedAt = null),
  };
}
