// The friends diagnostics report: what the daemon's `doctor` says plus the workspace's own state,
// with every value that could carry personal text left out before it reaches the clipboard.
import { isPlainRecord } from "../protocol";

export const DIAGNOSTICS_SCHEMA = "zuvi.friends.diagnostics/v1";
const SAFE_TEXT = /^[A-Za-z0-9._-]{1,80}$/;
const COMMIT = /^[0-9a-fA-F]{7,40}$/;

const safeText = (value: unknown): string | null => (typeof value === "string" && SAFE_TEXT.test(value) ? value : null);
const commit = (value: unknown): string | null => (typeof value === "string" && COMMIT.test(value) ? value.slice(0, 12) : null);

function checks(value: unknown): Record<string, boolean> {
  const out: Record<string, boolean> = {};
  if (!isPlainRecord(value)) return out;
  for (const [key, flag] of Object.entries(value)) if (typeof flag === "boolean" && SAFE_TEXT.test(key)) out[key] = flag;
  return out;
}

function lastError(value: unknown): { code: string; status: number; stage: string; at: string | null } | null {
  if (!isPlainRecord(value)) return null;
  const code = safeText(value.code);
  const stage = safeText(value.stage);
  const status = value.status;
  if (!code || !stage || typeof status !== "number" || !Number.isInteger(status)) return null;
  return { code, status, stage, at: safeText(value.at) };
}

export interface DiagnosticsUi {
  ready: boolean;
  ownDeviceCount: number;
  errorKey: string;
  errorCode: string;
}

/** The report as copied: two-space indented JSON. `doctor` is the answer, or null when it failed. */
export function diagnosticsReport(ui: DiagnosticsUi, doctor: unknown, doctorErrorCode: string | null, at: Date): string {
  const commits = isPlainRecord(doctor) && isPlainRecord(doctor.commits) ? doctor.commits : {};
  const report = {
    schema: DIAGNOSTICS_SCHEMA,
    at: at.toISOString(),
    ui: { ready: ui.ready, ownDeviceCount: ui.ownDeviceCount, errorKey: safeText(ui.errorKey), errorCode: safeText(ui.errorCode) },
    doctor: isPlainRecord(doctor)
      ? {
          realm: safeText(doctor.realm),
          authorityMode: safeText(doctor.authorityMode),
          readyForSetup: typeof doctor.readyForSetup === "boolean" ? doctor.readyForSetup : null,
          checks: checks(doctor.checks),
          deviceReady: typeof doctor.deviceReady === "boolean" ? doctor.deviceReady : null,
          deviceReason: safeText(doctor.deviceReason),
          lastError: lastError(doctor.lastError),
          commits: { client: commit(commits.client), server: commit(commits.server), account: commit(commits.account) },
        }
      : null,
    doctorErrorCode: safeText(doctorErrorCode),
  };
  return JSON.stringify(report, null, 2);
}
