// The reception view of one session (reception `view`): its answer read defensively, and the
// text of a phase or job state.
import { currentLanguage, keySegment, translate, type MessageKey } from "../../foundation/i18n";

export interface ReceptionItem {
  phase: string;
  createdAt: number;
  text: string;
}

export interface ReceptionJob {
  state: string;
}

export interface ReceptionViewAnswer {
  items: ReceptionItem[];
  jobs: ReceptionJob[];
}

export const EMPTY_RECEPTION_VIEW: ReceptionViewAnswer = { items: [], jobs: [] };

const KNOWN_PHASES = new Set([
  "request", "received", "reviewing", "planned", "answering", "completed", "partial",
  "needs_owner", "needs_input", "rejected", "failed", "revoked", "needs_reconcile",
]);

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

/** The answer's items and jobs; entries of the wrong shape are left out rather than failing the view. */
export function readReceptionView(answer: unknown): ReceptionViewAnswer {
  if (!isRecord(answer)) throw new TypeError("reception view answer is not an object");
  const items = (Array.isArray(answer.items) ? answer.items : []).filter(isRecord).map((item) => ({
    phase: typeof item.phase === "string" ? item.phase : "",
    createdAt: typeof item.createdAt === "number" && Number.isFinite(item.createdAt) ? item.createdAt : Number.NaN,
    text: typeof item.text === "string" ? item.text : "",
  }));
  const jobs = (Array.isArray(answer.jobs) ? answer.jobs : []).filter(isRecord).map((job) => ({ state: typeof job.state === "string" ? job.state : "" }));
  return { items, jobs };
}

/** The text of a phase or job state; anything unknown is a plain "message". */
export function receptionPhaseText(phase: string): string {
  const key = KNOWN_PHASES.has(phase) ? keySegment(phase) : "other";
  return translate(`friends.reception.phase.${key}` as MessageKey);
}

/** Hours and minutes, two digits each, in the interface language; empty for an unknown time. */
export function receptionTime(createdAt: number): string {
  if (!Number.isFinite(createdAt)) return "";
  return new Date(createdAt).toLocaleTimeString(currentLanguage(), { hour: "2-digit", minute: "2-digit" });
}
