// What a window keeps of timers in local storage: each timer's last run status and the cards of
// the sessions timers started (the 50 newest by fire time).
import type { KeyValueStorage } from "./schedulerDeps";
import type { RunStatus, TimerSessionRecord } from "./timerTypes";

export const LAST_STATUS_KEY = "zuvi:timer-last-status";
export const SESSION_CARDS_KEY = "zuvi:timer-sessions";
const MAX_CARDS = 50;

const isRecord = (value: unknown): value is Record<string, unknown> => Boolean(value) && typeof value === "object" && !Array.isArray(value);

function readMap(storage: KeyValueStorage, key: string): Record<string, unknown> {
  try {
    const value = JSON.parse(storage.getItem(key) ?? "null") as unknown;
    return isRecord(value) ? value : {};
  } catch {
    return {};
  }
}

function write(storage: KeyValueStorage, key: string, value: unknown): void {
  try {
    storage.setItem(key, JSON.stringify(value));
  } catch {
    // full or disabled storage: the value lives in memory only
  }
}

const isCard = (value: unknown): value is TimerSessionRecord =>
  isRecord(value) && typeof value.timerId === "string" && typeof value.name === "string" && typeof value.firedAt === "number";

export function createTimerStore(storage: KeyValueStorage) {
  let statuses: Record<string, RunStatus> = {};
  let cards: Record<string, TimerSessionRecord> = {};
  return {
    load(): void {
      statuses = Object.fromEntries(Object.entries(readMap(storage, LAST_STATUS_KEY)).filter(([, status]) => typeof status === "string")) as Record<string, RunStatus>;
      cards = Object.fromEntries(Object.entries(readMap(storage, SESSION_CARDS_KEY)).filter(([, card]) => isCard(card))) as Record<string, TimerSessionRecord>;
    },
    lastStatus: (timerId: string): RunStatus | undefined => statuses[timerId],
    putLastStatus(timerId: string, status: RunStatus): void {
      statuses = { ...statuses, [timerId]: status };
      write(storage, LAST_STATUS_KEY, statuses);
    },
    card: (sessionId: string): TimerSessionRecord | null => cards[sessionId] ?? null,
    putCard(sessionId: string, card: TimerSessionRecord): void {
      const newest = Object.entries({ ...cards, [sessionId]: card })
        .sort(([, a], [, b]) => b.firedAt - a.firedAt)
        .slice(0, MAX_CARDS);
      cards = Object.fromEntries(newest);
      write(storage, SESSION_CARDS_KEY, cards);
    },
    /** Any timer's last run ended in "error" or "aborted". */
    anyFailed: () => Object.values(statuses).some((status) => status === "error" || status === "aborted"),
  };
}
