// The window's copy of the engine's dependency report: loaded on first use, reloaded when the
// engine says the dependencies changed, and polled (every 2 s while something downloads, else
// every minute). A failed read keeps the previous items and marks the report unavailable.
import { createSignal } from "solid-js";
import { deriveMemoryReadiness } from "./readiness";
import type { CoreDiagnostic, DefenderReceipt, Dependency, DependencyReport, MemoryReadiness } from "./types";

export const FAST_POLL_MS = 2_000;
export const SLOW_POLL_MS = 60_000;

export interface DependencyStoreDeps {
  fetchReport(): Promise<unknown>;
  retry(id: string): Promise<unknown>;
  /** Calls `reload` on every "config.updated" event whose key is "deps". */
  onDepsChanged(reload: () => void): void;
  now(): number;
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
}

function asReport(answer: unknown): DependencyReport {
  const body = (answer ?? {}) as Record<string, unknown>;
  const items = Array.isArray(body.items) ? (body.items as Dependency[]).filter((item) => typeof item?.id === "string") : [];
  const diagnostic = body.coreDiagnostic as CoreDiagnostic | null | undefined;
  const receipts = Array.isArray(body.defenderReceipts) ? (body.defenderReceipts as DefenderReceipt[]) : [];
  return {
    items,
    coreDiagnostic: diagnostic && typeof diagnostic.message === "string" ? diagnostic : null,
    defenderReceipts: receipts,
  };
}

export function createDependencyStore(deps: DependencyStoreDeps) {
  const [items, setItemsSignal] = createSignal<Dependency[] | null>(null);
  const [unavailable, setUnavailable] = createSignal(false);
  const [coreDiagnostic, setCoreDiagnostic] = createSignal<CoreDiagnostic | null>(null);
  const [defenderReceipts, setDefenderReceipts] = createSignal<DefenderReceipt[]>([]);
  const [readySince, setReadySince] = createSignal(0);
  let started = false;
  let timer: unknown = null;

  const memoryReadiness = (): MemoryReadiness | null => deriveMemoryReadiness(items());

  function setItems(next: Dependency[]): void {
    const before = memoryReadiness();
    setItemsSignal(next);
    const after = memoryReadiness();
    if (after?.state !== "ready") setReadySince(0);
    else if (before && before.state !== "ready") setReadySince(deps.now());
  }

  function schedule(): void {
    if (!started) return;
    if (timer !== null) deps.clearTimer(timer);
    const downloading = (items() ?? []).some((item) => item.state === "downloading");
    timer = deps.setTimer(() => {
      timer = null;
      void loadDependencies();
    }, downloading ? FAST_POLL_MS : SLOW_POLL_MS);
  }

  async function loadDependencies(): Promise<void> {
    try {
      const report = asReport(await deps.fetchReport());
      setItems(report.items);
      setCoreDiagnostic(report.coreDiagnostic);
      setDefenderReceipts(report.defenderReceipts);
      setUnavailable(false);
    } catch {
      setUnavailable(true);
    }
    schedule();
  }

  function startDependencyStore(): void {
    if (started) return;
    started = true;
    deps.onDepsChanged(() => void loadDependencies());
    void loadDependencies();
  }

  const dependencyById = (id: string): Dependency | undefined => items()?.find((item) => item.id === id);

  function replaceItem(item: Dependency): void {
    const current = items();
    if (!current) return;
    setItems(current.map((existing) => (existing.id === item.id ? item : existing)));
  }

  /** Retries one dependency; an answer that still applies replaces it in the store. */
  async function retryDependency(id: string): Promise<Dependency> {
    const answer = (await deps.retry(id)) as Dependency;
    if (answer && typeof answer.id === "string" && answer.state !== "not_applicable") replaceItem(answer);
    return answer;
  }

  /** Retries every failed memory component; true when at least one was retried and all succeeded. */
  async function retryFailedMemoryDependencies(): Promise<boolean> {
    const failed = memoryReadiness()?.failedIds ?? [];
    const results = await Promise.allSettled(failed.map((id) => retryDependency(id)));
    await loadDependencies();
    return failed.length > 0 && results.every((result) => result.status === "fulfilled");
  }

  return {
    items,
    unavailable,
    coreDiagnostic,
    defenderReceipts,
    readySince,
    memoryReadiness,
    dependencyById,
    startDependencyStore,
    loadDependencies,
    retryDependency,
    retryFailedMemoryDependencies,
  };
}

export type DependencyStore = ReturnType<typeof createDependencyStore>;
