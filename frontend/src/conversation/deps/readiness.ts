// Readiness of the memory feature, derived from its two components in the dependency report.
import { MEMORY_EMBEDDING, MEMORY_RUNTIME, type Dependency, type MemoryReadiness } from "./types";

export function deriveMemoryReadiness(items: readonly Dependency[] | null): MemoryReadiness | null {
  if (!items) return null;
  const embedding = items.find((item) => item.id === MEMORY_EMBEDDING);
  const runtime = items.find((item) => item.id === MEMORY_RUNTIME);
  const parts = [embedding, runtime].filter((item): item is Dependency => item !== undefined);
  if (parts.length === 0) return null;
  const failedIds = parts.filter((item) => item.state === "failed").map((item) => item.id);
  const state: MemoryReadiness["state"] =
    failedIds.length > 0
      ? "failed"
      : parts.some((item) => item.state === "downloading")
        ? "downloading"
        : !embedding || parts.some((item) => item.state === "pending")
          ? "pending"
          : "ready";
  const percent = state === "ready" ? 100 : runtime || state === "pending" ? -1 : clampPercent(embedding?.percent);
  return { state, percent, failedIds };
}

function clampPercent(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? Math.max(0, Math.min(100, Math.round(value))) : -1;
}

/** Sizes in MiB to one decimal. */
export const mebibytes = (bytes: number): string => (bytes / 1_048_576).toFixed(1);
