// What the storage section reads from the daemon and decides without the page: the status in
// both of its answer forms, the move's display state, the destination check, the error texts of
// failed actions, sizes, and the apps offered for cleanup.
import { isValidPluginId } from "../../../foundation/daemon/eventStream";

export interface StorageMove {
  phase: string;
  error: string;
  copiedBytes: number | null;
  verifiedFiles: number | null;
}

export interface StorageStatus {
  root: string | null;
  previousRoots: string[];
  move: StorageMove | null;
}

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);
const text = (value: unknown): string => (typeof value === "string" ? value : "");
const count = (value: unknown): number | null => (typeof value === "number" && Number.isFinite(value) ? value : null);

/** GET /storage/status: `location` {root, previousRoots}, or `root` at the top level in older answers. */
export function readStorageStatus(answer: unknown): StorageStatus {
  const body = isRecord(answer) ? answer : {};
  const location = isRecord(body.location) ? body.location : {};
  const root = text(location.root) || text(body.root);
  const previous = Array.isArray(location.previousRoots) ? location.previousRoots : Array.isArray(body.previousRoots) ? body.previousRoots : [];
  const move = isRecord(body.move)
    ? { phase: text(body.move.phase), error: text(body.move.error), copiedBytes: count(body.move.copiedBytes), verifiedFiles: count(body.move.verifiedFiles) }
    : null;
  return { root: root || null, previousRoots: previous.filter((entry): entry is string => typeof entry === "string" && entry !== ""), move };
}

/** GET /storage/stats: the free bytes of the root whose role is "current", or null. */
export function currentFreeBytes(stats: unknown): number | null {
  const roots = isRecord(stats) && isRecord(stats.inventory) && Array.isArray(stats.inventory.roots) ? stats.inventory.roots : [];
  const current = roots.find((root) => isRecord(root) && root.role === "current") as Record<string, unknown> | undefined;
  return current ? count(current.freeBytes) : null;
}

export type MoveDisplayState = "idle" | "confirm" | "moving" | "done" | "interrupted" | "failed";

const MOVING_PHASES = new Set(["waiting", "copying", "verifying", "switching"]);

/** The state the section shows for a move (the confirm state is the page's own). */
export function moveDisplayState(move: StorageMove | null): Exclude<MoveDisplayState, "confirm"> {
  if (!move || !move.phase) return "idle";
  if (MOVING_PHASES.has(move.phase)) return "moving";
  if (move.phase === "done") return "done";
  if (move.phase === "cancelled" || (move.phase === "failed" && move.error === "cancelled")) return "interrupted";
  if (move.phase === "failed") return "failed";
  return "idle";
}

export function canResumeMove(move: StorageMove | null): boolean {
  if (!move) return false;
  return move.phase === "cancelled" || (move.phase === "failed" && move.error !== "insufficient_disk_space");
}

export const MOVE_PHASES = ["waiting", "copying", "verifying", "switching", "done", "failed", "cancelled"] as const;

/** The text key of a phase; unknown phases read as waiting. */
export const movePhaseKey = (phase: string): string => `storage.move.${(MOVE_PHASES as readonly string[]).includes(phase) ? phase : "waiting"}`;

/** An OK answer as JSON; otherwise an error named by the body's `error`, `message`, text or status. */
export async function readDaemonJson(response: Response): Promise<unknown> {
  if (response.ok) return response.json();
  const body = await response.text().catch(() => "");
  let message = "";
  try {
    const parsed = JSON.parse(body) as unknown;
    if (isRecord(parsed)) message = text(parsed.error) || text(parsed.message);
  } catch {
    // not JSON: the text itself
  }
  throw new Error(message || body.trim() || `http_${response.status}`);
}

const ERROR_KEYS: Record<string, string> = {
  insufficient_disk_space: "storage.error.insufficientDiskSpace",
  destination_required: "storage.error.destinationRequired",
  uninstall_before_purge: "storage.error.uninstallBeforePurge",
  not_found: "storage.error.notFound",
  resource_generation_changed: "storage.error.generationChanged",
};

/** The text key of a failed action's error code (a leading "Error:" removed). */
export function storageErrorKey(error: unknown): string {
  const raw = error instanceof Error ? error.message : String(error ?? "");
  const code = raw.replace(/^Error:/, "").trim();
  return Object.hasOwn(ERROR_KEYS, code) ? ERROR_KEYS[code]! : "storage.error.unknown";
}

const WINDOWS_STYLE = /^(?:[A-Za-z]:[\\/]|\\\\)/;

export function isAbsoluteDestination(path: string): boolean {
  return WINDOWS_STYLE.test(path) || path.startsWith("/");
}

const comparable = (path: string): string => path.replace(/\\/g, "/").replace(/\/+$/, "");

/** Whether two roots name one place. Windows paths ignore case; POSIX paths do not, so "/Data"
 * and "/data" stay two folders. */
export function isSameLocation(a: string, b: string): boolean {
  const left = comparable(a.trim());
  const right = comparable(b.trim());
  if (WINDOWS_STYLE.test(a.trim()) && WINDOWS_STYLE.test(b.trim())) return left.toLowerCase() === right.toLowerCase();
  return left === right;
}

export type DestinationProblem = "empty" | "notAbsolute" | "sameAsCurrent";

/** Why a destination cannot be moved to, or null when it can. */
export function checkDestination(destination: string, currentRoot: string | null): DestinationProblem | null {
  const path = destination.trim();
  if (!path) return "empty";
  if (!isAbsoluteDestination(path)) return "notAbsolute";
  if (currentRoot && isSameLocation(path, currentRoot)) return "sameAsCurrent";
  return null;
}

const UNITS = ["KiB", "MiB", "GiB", "TiB"] as const;

/** "—" when unknown or negative; bytes below 1024; else KiB … TiB, one decimal below 100. */
export function formatBytes(bytes: number | null | undefined): string {
  if (typeof bytes !== "number" || !Number.isFinite(bytes) || bytes < 0) return "—";
  if (bytes < 1024) return `${Math.round(bytes)} B`;
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value < 100 ? value.toFixed(1) : Math.round(value)} ${UNITS[unit]}`;
}

export interface CleanupApp {
  id: string;
  label: string;
}

/** GET /ext/list: the entries with a manifest id, labelled "name (id)". */
export function cleanupApps(list: unknown): CleanupApp[] {
  const entries = Array.isArray(list) ? list : isRecord(list) && Array.isArray(list.plugins) ? list.plugins : [];
  const apps: CleanupApp[] = [];
  for (const entry of entries) {
    const manifest = isRecord(entry) && isRecord(entry.manifest) ? entry.manifest : null;
    const id = manifest ? text(manifest.id) : "";
    if (!id) continue;
    apps.push({ id, label: `${text(manifest!.name) || id} (${id})` });
  }
  return apps;
}

/** The daemon path of an app's cache clearing or data purge; null for an id that is no app id
 * (ids come from third-party manifests and must not reach another path). */
export function appStoragePath(id: string, action: "cache" | "purge"): string | null {
  if (!isValidPluginId(id)) return null;
  const encoded = encodeURIComponent(id);
  return action === "cache" ? `/storage/cache/${encoded}/clear` : `/storage/data/${encoded}/purge`;
}
