// The engine's stop episode: which stop the engine is handling and whether a stop control makes
// sense. Episodes arrive from several places (queue snapshots, prompt, drain, stop and reconcile
// answers) in any order, so only a valid episode that is not older than the current one is taken.
import { isRecord } from "./engineEvent";
import type { StopEpisode } from "./records";
import { setScalar, type ReduceContext } from "./reducer/context";

const PHASES = new Set(["idle", "settling", "continuing", "stopped"]);

const epochLike = (value: unknown): value is number => Number.isSafeInteger(value) && (value as number) >= 0;

/** A valid episode read from the engine's record, or null. */
export function readStopEpisode(raw: unknown): StopEpisode | null {
  if (!isRecord(raw) || !epochLike(raw.epoch)) return null;
  if (raw.ownerEpoch !== undefined && !epochLike(raw.ownerEpoch)) return null;
  if (raw.count !== 0 && raw.count !== 1 && raw.count !== 2) return null;
  if (typeof raw.phase !== "string" || !PHASES.has(raw.phase)) return null;
  const episode: StopEpisode = {
    epoch: raw.epoch,
    count: raw.count,
    phase: raw.phase,
    canStop: raw.phase === "settling" || raw.phase === "continuing",
  };
  if (raw.ownerEpoch !== undefined) episode.ownerEpoch = raw.ownerEpoch as number;
  if (typeof raw.lastActionId === "string") episode.lastActionId = raw.lastActionId;
  return episode;
}

function rank(episode: StopEpisode): number {
  if (episode.phase === "settling") return 1;
  if (episode.phase === "continuing") return 2;
  return episode.count > 0 ? 3 : 0;
}

/** Whether `next` may replace `current`: a newer epoch, a higher count, or a higher rank. */
export function supersedes(current: StopEpisode | null, next: StopEpisode): boolean {
  if (!current) return true;
  if (next.epoch !== current.epoch) return next.epoch > current.epoch;
  if (next.count !== current.count) return next.count > current.count;
  return rank(next) >= rank(current);
}

/**
 * Takes the episode when it is valid and not older; a finished episode (count 0) or another
 * owner makes the store forget the stop action it sent last. Answers whether it was taken.
 */
export function updateStopEpisode(ctx: ReduceContext, raw: unknown): boolean {
  const next = readStopEpisode(raw);
  const { state } = ctx;
  if (!next || !supersedes(state.stopEpisode, next)) return false;
  if (next.count === 0 || next.ownerEpoch !== state.stopEpisode?.ownerEpoch) state.lastStopActionId = null;
  if (JSON.stringify(next) !== JSON.stringify(state.stopEpisode)) setScalar(ctx, "stopEpisode", next);
  return true;
}
