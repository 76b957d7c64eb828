// Changing a session's model or thinking level (shown at once, dropped again when the engine
// refuses), and which thinking levels a session can choose from.
import { AgentApiError } from "../../foundation/engine/errors";
import { THINKING_LEVELS, type CatalogModel, type ModelRef } from "../homeModel/catalog";

export const CHANGE_TIMEOUT_MS = 8_000;
export const RECONCILE_TIMEOUT_MS = 3_000;

function withTimeout<T>(start: (signal: AbortSignal) => Promise<T>, ms: number, message: string): Promise<T> {
  const controller = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      controller.abort();
      reject(new Error(message));
    }, ms);
  });
  return Promise.race([start(controller.signal), timeout]).finally(() => clearTimeout(timer));
}

const partialSuccess = (error: unknown) => error instanceof AgentApiError && error.code === "configuration.partial_success";

/**
 * Applies a change and refreshes the session under one 8 s limit; a partial success counts as
 * success. On failure the session record is read again (3 s at most) and the error rethrown.
 */
export async function applySessionChange(apply: (signal: AbortSignal) => Promise<unknown>, refresh: () => Promise<void>): Promise<void> {
  try {
    await withTimeout(async (signal) => {
      try {
        await apply(signal);
      } catch (error) {
        if (!partialSuccess(error)) throw error;
      }
      await refresh();
    }, CHANGE_TIMEOUT_MS, "The operation timed out.");
  } catch (error) {
    await withTimeout(() => refresh(), RECONCILE_TIMEOUT_MS, "Session reconciliation timed out.").catch(() => {});
    throw error;
  }
}

export type LevelSource = "native" | "catalog" | "unknown";

const isLevel = (value: unknown): value is string => typeof value === "string" && (THINKING_LEVELS as readonly string[]).includes(value);
const ordered = (levels: readonly string[]) => THINKING_LEVELS.filter((level) => levels.includes(level));

/**
 * The levels a session can choose from: the engine's runtime capabilities when they are native,
 * name this session and model, and list only known levels; else the catalogue entry's levels
 * when its capabilities are known and its thinking verified; else none.
 */
export function selectableLevels(
  sessionId: string,
  model: ModelRef | null,
  runtime: unknown,
  catalogEntry: CatalogModel | undefined,
): { levels: string[]; source: LevelSource } {
  if (runtime && typeof runtime === "object") {
    const answer = runtime as { sessionId?: unknown; model?: Partial<ModelRef>; source?: unknown; thinkingLevels?: unknown };
    const sameSession = answer.sessionId === undefined || answer.sessionId === sessionId;
    const sameModel = !answer.model || (model !== null && answer.model.providerId === model.providerId && answer.model.modelId === model.modelId);
    const levels = answer.thinkingLevels;
    if (answer.source === "native" && sameSession && sameModel && Array.isArray(levels) && levels.every(isLevel)) {
      return { levels: ordered(levels as string[]), source: "native" };
    }
  }
  const known = catalogEntry && typeof catalogEntry.capabilitySource === "string" && catalogEntry.capabilitySource !== "unknown";
  if (known && !catalogEntry.thinkingUnverified) {
    return { levels: ordered((catalogEntry.capabilities?.reasoningLevels ?? []).filter(isLevel)), source: "catalog" };
  }
  return { levels: [], source: "unknown" };
}
