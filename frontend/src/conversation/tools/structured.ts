// Structured pieces tool bodies read out of results: exit codes, job ids, search matches, file
// lists, language-server items, web results, links and images. Each looks at the result object
// and then at its `details`, and gives nothing when the shape is not there.
import { isRecord } from "../session/engineEvent";

/** The result object and its details, in the order fields are looked up. */
function sources(result: unknown): Record<string, unknown>[] {
  if (!isRecord(result)) return [];
  return isRecord(result.details) ? [result, result.details] : [result];
}

function field(result: unknown, ...keys: string[]): unknown {
  for (const source of sources(result)) for (const key of keys) if (source[key] !== undefined && source[key] !== null) return source[key];
  return undefined;
}

const str = (value: unknown): string => (typeof value === "string" ? value : typeof value === "number" ? String(value) : "");

export function exitCodeOf(result: unknown): number | null {
  const code = field(result, "exitCode", "exit_code", "code");
  return typeof code === "number" && Number.isInteger(code) ? code : null;
}

/** The job id a bash call reports: `jobId`/`job_id` of the result, else its `jobId` argument. */
export function bashJobId(result: unknown, args: unknown): string {
  const fromResult = str(field(result, "jobId", "job_id"));
  if (fromResult) return fromResult;
  return isRecord(args) ? str(args.jobId) : "";
}

export interface LocatedLine {
  path?: string;
  line?: number;
  text: string;
}

const MATCH_LINE = /^(.+?):(\d+):(.*)$/;

/** Matches of a search: structured ones, else "path:line:text" lines of the text when any has a path. */
export function searchMatches(result: unknown, text: string): LocatedLine[] | null {
  const structured = field(result, "matches");
  if (Array.isArray(structured) && structured.length > 0) {
    const items = structured.filter(isRecord).map((match) => {
      const path = str(match.path ?? match.file);
      const line = Number(match.line ?? match.lineNumber ?? match.line_number);
      return { path: path || undefined, line: Number.isInteger(line) && line > 0 ? line : undefined, text: str(match.text ?? match.content ?? match.match) };
    });
    if (items.length > 0) return items;
  }
  const lines = text.split("\n").filter((line) => line !== "");
  const parsed = lines.map((line): LocatedLine => {
    const found = MATCH_LINE.exec(line);
    return found ? { path: found[1]!, line: Number(found[2]), text: found[3]! } : { text: line };
  });
  return parsed.some((item) => item.path) ? parsed : null;
}

export function globFiles(result: unknown, text: string): string[] {
  const listed = field(result, "files", "paths");
  if (Array.isArray(listed)) {
    const files = listed.map((item) => (isRecord(item) ? str(item.path) : str(item))).filter((path) => path !== "");
    if (files.length > 0) return files;
  }
  return text.split("\n").map((line) => line.trim()).filter((line) => line !== "");
}

function lspLine(item: Record<string, unknown>): number | undefined {
  if (typeof item.line === "number") return item.line;
  const range = isRecord(item.range) ? item.range : isRecord(item.location) && isRecord(item.location.range) ? item.location.range : null;
  if (range && isRecord(range.start) && typeof range.start.line === "number") return range.start.line + 1;
  if (isRecord(item.position) && typeof item.position.line === "number") return item.position.line;
  return undefined;
}

export function lspItems(result: unknown): LocatedLine[] | null {
  const listed = field(result, "symbols", "diagnostics", "locations", "references", "results");
  if (!Array.isArray(listed) || listed.length === 0) return null;
  return listed.filter(isRecord).map((item) => ({
    path: str(item.path ?? item.file ?? item.uri ?? (isRecord(item.location) ? item.location.uri : undefined)) || undefined,
    line: lspLine(item),
    text: str(item.message ?? item.name ?? item.detail ?? item.text),
  }));
}

export interface WebResult {
  url: string;
  title: string;
  snippet: string;
}

export function webResults(result: unknown): WebResult[] | null {
  const listed = field(result, "results");
  if (!Array.isArray(listed)) return null;
  const items = listed
    .filter(isRecord)
    .map((item) => ({ url: str(item.url ?? item.link), title: str(item.title), snippet: str(item.snippet ?? item.description ?? item.text) }))
    .filter((item) => item.url !== "");
  return items.length > 0 ? items : null;
}

export function resultLink(result: unknown): string {
  return str(field(result, "url", "html_url", "link"));
}

const DATA_URL = /^data:image\/[\w.+-]+;base64,/i;

/** Images a result carries: base64 content items as data URLs, URL items, and data-URL strings
 * under `image` or `screenshot`; each once. */
export function resultImages(result: unknown): string[] {
  const found: string[] = [];
  const add = (url: string) => {
    if (url && !found.includes(url)) found.push(url);
  };
  const content = isRecord(result) ? result.content : Array.isArray(result) ? result : undefined;
  if (Array.isArray(content)) {
    for (const item of content) {
      if (!isRecord(item) || item.type !== "image") continue;
      const source = isRecord(item.source) ? item.source : null;
      if (source && typeof source.data === "string") add(`data:${str(source.media_type) || "image/png"};base64,${source.data}`);
      else if (typeof item.data === "string") add(`data:${str(item.mime ?? item.mediaType) || "image/png"};base64,${item.data}`);
      else if (typeof item.url === "string") add(item.url);
      else if (isRecord(item.image_url) && typeof item.image_url.url === "string") add(item.image_url.url);
    }
  }
  for (const source of sources(result)) {
    for (const key of ["image", "screenshot"]) {
      const value = source[key];
      if (typeof value === "string" && DATA_URL.test(value)) add(value);
    }
  }
  return found;
}

export const isDataUrl = (url: string): boolean => DATA_URL.test(url);
