// Values a tool card derives from its record: the file operation and its location, the label, the
// change totals, the background job, workspace-relative paths, durations and argument rows.
import { isRecord } from "../session/engineEvent";

export type FileOperation = "read" | "write" | "edit" | "create";

const args = (value: unknown): Record<string, unknown> => (isRecord(value) ? value : {});

export function fileOperation(tool: string | undefined, rawArgs: unknown): { op: FileOperation; path: string } | null {
  const a = args(rawArgs);
  const path = typeof a.path === "string" ? a.path : "";
  switch (tool) {
    case "read":
      return { op: "read", path };
    case "write":
      return { op: a.create === true || a.mode === "create" ? "create" : "write", path };
    case "edit":
    case "ast_edit":
      return { op: "edit", path };
    case "create":
    case "create_file":
      return { op: "create", path };
    default:
      return null;
  }
}

const positiveInteger = (value: unknown): number | null => (typeof value === "number" && Number.isInteger(value) && value > 0 ? value : null);

/** ":<line>" or ":<start>-<end>" of a file operation; for reads also from offset and limit. */
export function locationSuffix(tool: string | undefined, rawArgs: unknown): string {
  if (!fileOperation(tool, rawArgs)) return "";
  const a = args(rawArgs);
  const line = positiveInteger(a.line) ?? positiveInteger(a.startLine) ?? positiveInteger(a.start_line);
  if (line !== null) {
    const end = positiveInteger(a.endLine) ?? positiveInteger(a.end_line);
    return end !== null && end > line ? `:${line}-${end}` : `:${line}`;
  }
  if (tool !== "read") return "";
  const offset = positiveInteger(a.offset);
  if (offset === null) return "";
  const limit = positiveInteger(a.limit);
  return limit !== null && limit > 1 ? `:${offset}-${offset + limit - 1}` : `:${offset}`;
}

/** "server" and "tool" of an MCP tool name "mcp__<server>_<tool>" (or "mcp__<server>__<tool>"). */
export function mcpParts(tool: string): { server: string; name: string } | null {
  if (!tool.startsWith("mcp__")) return null;
  const rest = tool.slice(5);
  const cut = rest.indexOf("_");
  if (cut <= 0) return { server: rest, name: "" };
  return { server: rest.slice(0, cut), name: rest.slice(cut + 1).replace(/^_+/, "") };
}

export type LabelTexts = Record<FileOperation, string>;

export function toolLabel(record: { tool?: string; title?: string; args?: unknown }, operations: LabelTexts): string {
  const operation = fileOperation(record.tool, record.args);
  if (operation) return operations[operation.op];
  const tool = record.tool ?? "";
  if (tool === "lsp") return `LSP：${String(args(record.args).action ?? "")}`;
  const mcp = mcpParts(tool);
  if (mcp) return mcp.name ? `${mcp.server}: ${mcp.name}` : mcp.server;
  return record.title || tool;
}

export function changeTotals(fileChanges: unknown): { additions: number; deletions: number } | null {
  if (!Array.isArray(fileChanges)) return null;
  let additions = 0;
  let deletions = 0;
  for (const change of fileChanges) {
    if (!isRecord(change)) continue;
    if (typeof change.additions === "number" && Number.isFinite(change.additions)) additions += change.additions;
    if (typeof change.deletions === "number" && Number.isFinite(change.deletions)) deletions += change.deletions;
  }
  return additions === 0 && deletions === 0 ? null : { additions, deletions };
}

/** The background job a call started: `jobId` in the `async` object of its result's details. */
export function backgroundJobId(result: unknown): string | null {
  if (!isRecord(result) || !isRecord(result.details) || !isRecord(result.details.async)) return null;
  const jobId = result.details.async.jobId;
  return typeof jobId === "string" && jobId !== "" ? jobId : typeof jobId === "number" ? String(jobId) : null;
}

export function isAbsolutePath(path: string): boolean {
  return /^[A-Za-z]:/.test(path) || path.startsWith("/") || path.startsWith("\\");
}

/** A relative path joined to the session's workspace. */
export function workspacePath(path: string, workspace: string | null | undefined): string {
  if (!workspace || isAbsolutePath(path)) return path;
  return `${workspace.replace(/[\\/]+$/, "")}/${path}`;
}

const two = (value: number) => String(value).padStart(2, "0");

/** A job's duration: "45s", "3m", "3m05s", "1h", "1h05m". */
export function jobDuration(ms: number): string {
  const seconds = Math.max(0, Math.round(ms / 1000));
  if (seconds < 60) return `${seconds}s`;
  if (seconds < 3600) {
    const minutes = Math.floor(seconds / 60);
    const rest = seconds % 60;
    return rest ? `${minutes}m${two(rest)}s` : `${minutes}m`;
  }
  const hours = Math.floor(seconds / 3600);
  const minutes = Math.floor((seconds % 3600) / 60);
  return minutes ? `${hours}h${two(minutes)}m` : `${hours}h`;
}

/** The elapsed time of a call in the card header: "0.4s", "12s", "3m05s". */
export function elapsedText(ms: number): string {
  if (ms < 10_000) return `${(Math.max(0, ms) / 1000).toFixed(1).replace(/\.0$/, "")}s`;
  return jobDuration(ms);
}

export const cut = (text: string, limit: number): string => (text.length > limit ? `${text.slice(0, limit)}…` : text);
const firstLine = (value: unknown): string => (typeof value === "string" ? (value.split("\n").find((line) => line.trim() !== "") ?? "") : "");
const stringArg = (a: Record<string, unknown>, key: string): string => (typeof a[key] === "string" ? (a[key] as string) : "");

export interface ArgRow {
  key: string;
  value: string;
}

/** The short argument rows of the default body. */
export function argRows(tool: string | undefined, rawArgs: unknown): ArgRow[] {
  const a = args(rawArgs);
  const rows = (...keys: string[]) => keys.filter((key) => stringArg(a, key) !== "").map((key) => ({ key, value: stringArg(a, key) }));
  switch (tool) {
    case "read": case "write": case "edit": case "ast_edit": case "memory_edit":
      return rows("path");
    case "grep": case "ast_grep":
      return rows("pattern", "path");
    case "glob":
      return rows("pattern");
    case "bash":
      return firstLine(a.command) ? [{ key: "$", value: firstLine(a.command) }] : [];
    case "eval":
      return [{ key: stringArg(a, "lang") || stringArg(a, "language") || "code", value: firstLine(a.code) }];
    case "web_search":
      return rows("query");
    case "task":
      return firstLine(a.task) ? [{ key: "task", value: firstLine(a.task) }] : [];
    default: {
      const entry = Object.entries(a).find(([, value]) => typeof value === "string" && value.trim() !== "");
      return entry ? [{ key: entry[0], value: cut(entry[1] as string, 120) }] : [];
    }
  }
}

/** Every non-empty argument as key and value (non-strings as compact JSON), 160 characters each. */
export function argList(rawArgs: unknown): ArgRow[] {
  const rows: ArgRow[] = [];
  for (const [key, value] of Object.entries(args(rawArgs))) {
    if (value === undefined || value === null || value === "") continue;
    if (Array.isArray(value) && value.length === 0) continue;
    const text = typeof value === "string" ? value : JSON.stringify(value);
    rows.push({ key, value: cut(text, 160) });
  }
  return rows;
}
