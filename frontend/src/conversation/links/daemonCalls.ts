// The daemon's own opening services: it can open a file in the right app or editor at a line,
// register a file change and show its diff, or open a web link its own way.
import { daemonFetch } from "../../foundation/daemon";

export type DaemonCallResult = { ok: true } | { ok: false; error: string; code?: string };

/** A file change as the engine reports it; the daemon takes the whole object. */
export interface FileChange {
  path: string;
  [field: string]: unknown;
}

interface DaemonAnswer {
  ok?: unknown;
  error?: unknown;
  code?: unknown;
}

/** POSTs JSON; an answer that is not OK or says `ok: false` is a failure, so is a failed request. */
async function postJson(path: string, body: unknown): Promise<DaemonCallResult> {
  let response: Response;
  try {
    response = await daemonFetch(path, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
  } catch (error) {
    return { ok: false, error: error instanceof Error ? error.message : String(error) };
  }
  let answer: DaemonAnswer | null;
  try {
    answer = (await response.json()) as DaemonAnswer | null;
  } catch {
    answer = null;
  }
  if (response.ok && answer?.ok !== false) return { ok: true };
  const error = typeof answer?.error === "string" && answer.error ? answer.error : `HTTP ${response.status}`;
  return typeof answer?.code === "string" ? { ok: false, error, code: answer.code } : { ok: false, error };
}

export function dispatchOpenUrlIntent(url: string): Promise<DaemonCallResult> {
  return postJson("/sysapp/intent/dispatch", { type: "open-url", payload: { url } });
}

export function dispatchShowDiffIntent(path: string): Promise<DaemonCallResult> {
  return postJson("/sysapp/intent/dispatch", { type: "show-diff", payload: { path } });
}

/** Opens a file in the daemon; a line (1 or more) jumps there, `endLine` marks a range after it. */
export function openFileInDaemon(path: string, line?: number, endLine?: number): Promise<DaemonCallResult> {
  const body: { path: string; line?: number; endLine?: number } = { path };
  if (line !== undefined && Number.isInteger(line) && line >= 1) {
    body.line = line;
    if (endLine !== undefined && Number.isInteger(endLine) && endLine > line) body.endLine = endLine;
  }
  return postJson("/sysapp/open", body);
}

export function registerFileChange(change: FileChange): Promise<DaemonCallResult> {
  return postJson("/sysapp/file-changes", change);
}
