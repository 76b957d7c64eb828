// The engine's report of the local dependencies it installs, as the window keeps it.

export type DependencyState = "ready" | "downloading" | "failed" | "pending" | "not_applicable";

export interface DependencyDisk {
  path: string;
  capacityKnown: boolean;
  freeBytes: number;
  requiredBytes: number;
}

export interface DependencySource {
  label: string;
  url: string;
}

export interface Dependency {
  id: string;
  state: DependencyState;
  percent?: number;
  failure?: { id: string } | null;
  disk?: DependencyDisk | null;
  sources?: DependencySource[];
  [key: string]: unknown;
}

export interface CoreDiagnostic {
  message: string;
  copyText: string;
}

export interface DefenderReceipt {
  depId: string;
  scope: string;
  owned: boolean;
  status: string;
}

export interface DependencyReport {
  items: Dependency[];
  coreDiagnostic: CoreDiagnostic | null;
  defenderReceipts: DefenderReceipt[];
}

export type MemoryReadinessState = "ready" | "downloading" | "pending" | "failed";

export interface MemoryReadiness {
  state: MemoryReadinessState;
  /** 0…100, or −1 when unknown. */
  percent: number;
  failedIds: string[];
}

export const MEMORY_EMBEDDING = "memory-embedding";
export const MEMORY_RUNTIME = "memory-runtime";
