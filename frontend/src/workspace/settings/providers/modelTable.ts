// What one row of the models table shows: capability badges only for capabilities the engine
// knows, and the context limit with the model's maximum window when that is larger.
import { formatContextSize, type Model } from "./providersModel";

export interface ModelRowFacts {
  vision: boolean;
  /** Reasoning levels to announce; null for no badge. */
  reasoningLevels: number | null;
  /** The context limit as written, or null when the capabilities are unknown. */
  context: string | null;
  /** The maximum window as written when it exceeds the limit. */
  maximum: string | null;
}

export function modelRowFacts(model: Model): ModelRowFacts {
  const capabilities = model.capabilities;
  const known = model.capabilitySource !== "unknown" && capabilities !== undefined && capabilities !== null;
  const levels = known && Array.isArray(capabilities.reasoningLevels) ? capabilities.reasoningLevels.length : 0;
  const limit = known && typeof capabilities.contextLimit === "number" ? capabilities.contextLimit : 0;
  const max = model.maxContextWindow;
  return {
    vision: known && capabilities.vision === true,
    reasoningLevels: known && model.thinkingUnverified !== true && levels > 0 ? levels : null,
    context: known ? formatContextSize(capabilities.contextLimit) : null,
    maximum: known && typeof max === "number" && Number.isFinite(max) && max > limit && max > 0 ? formatContextSize(max) : null,
  };
}
