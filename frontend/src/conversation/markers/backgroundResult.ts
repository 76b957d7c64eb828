// Turns the text of a background-job notice into what the card shows: the job's output as
// Markdown, its abort reason and error as text, and whatever else it says as text. The engine
// wraps the results in a system notice with a lead line, one task-result block per job.

export interface ResultSegment {
  format: "markdown" | "text";
  text: string;
  /** A preview of a longer output. */
  truncated?: boolean;
}

const OPEN_WRAPPER = /^(?:<|&lt;)system-notice\b[^>]*>$/;
const CLOSE_WRAPPER = /^(?:<|&lt;)\/system-notice>$/;
const ONE_JOB = /^Background job \S+ has completed\.(?:\s+Resume your work using the results? below\.)?$/;
const RESUME = /^Resume your work using the results? below\.$/;
const SEVERAL_JOBS = /^\d+ background jobs have completed\. Resume your work using the results below\.$/;
const JOB_SEPARATOR = /^─+\s*Job\s+(\S.*?)\s*─+$/;
const LOOSE_ENDINGS = [
  /^Agent: (?:agent|history):\/\//,
  / is now idle — /,
  / was stopped but is still resumable — /,
  / was aborted — /,
  / ran isolated and cannot be resumed or messaged — /,
];
const RESUME_SENTENCE = /\s*— the agent is still live with its full context; message it via [\s\S]*?to resume instead of redoing the work\.\s*$/;

const isTaskResultStart = (line: string) => line.trimStart().startsWith("<task-result");

/** Cuts leading and trailing blank lines. */
function trimBlankLines(text: string): string {
  return text.replace(/^(?:[ \t]*\n)+/, "").replace(/(?:\n[ \t]*)+$/, "").replace(/^[ \t]+$/, "");
}

function segment(format: ResultSegment["format"], lines: string[] | string, truncated = false): ResultSegment[] {
  const text = trimBlankLines(Array.isArray(lines) ? lines.join("\n") : lines);
  if (text.trim() === "") return [];
  return truncated ? [{ format, text, truncated }] : [{ format, text }];
}

function lastIndex(lines: string[], from: number, test: (line: string) => boolean): number {
  for (let index = lines.length - 1; index >= from; index -= 1) if (test(lines[index]!)) return index;
  return -1;
}

function tagContents(text: string, tag: string): string[] {
  return [...text.matchAll(new RegExp(`<${tag}\\b[^>]*>([\\s\\S]*?)</${tag}>`, "g"))].map((match) => match[1]!);
}

function withoutTags(text: string, tags: string[]): string {
  let out = text;
  for (const tag of tags) out = out.replace(new RegExp(`<${tag}\\b[^>]*>[\\s\\S]*?</${tag}>\\n?`, "g"), "");
  return out.replace(/^[ \t]*<meta\b[^>]*\/>[ \t]*\n?/gm, "");
}

function taskResultSegments(inner: string[]): ResultSegment[] {
  const text = inner.join("\n");
  const segments: ResultSegment[] = [];
  for (const reason of tagContents(text, "abort-reason")) segments.push(...segment("text", reason.replace(RESUME_SENTENCE, "")));
  for (const error of tagContents(text, "error")) segments.push(...segment("text", error));
  const start = inner.findIndex((line) => /^\s*<(output|preview)\b[^>]*>/.test(line));
  if (start < 0) {
    segments.push(...segment("text", withoutTags(text, ["abort-reason", "error"])));
    return segments;
  }
  const tag = /^\s*<(output|preview)\b/.exec(inner[start]!)![1]!;
  const closing = `</${tag}>`;
  const opening = inner[start]!.replace(/^\s*<(?:output|preview)\b[^>]*>/, "");
  let body: string[];
  let after: string[];
  if (opening.includes(closing)) {
    body = [opening.slice(0, opening.lastIndexOf(closing))];
    after = inner.slice(start + 1);
  } else {
    const end = lastIndex(inner, start + 1, (line) => line.trim().endsWith(closing));
    if (end < 0) {
      body = [opening, ...inner.slice(start + 1)];
      after = [];
    } else {
      const last = inner[end]!;
      body = [opening, ...inner.slice(start + 1, end), last.slice(0, last.lastIndexOf(closing))];
      after = inner.slice(end + 1);
    }
  }
  segments.push(...segment("markdown", body, tag === "preview"));
  const rest = after.join("\n");
  for (const summary of tagContents(rest, "merge-summary")) segments.push(...segment("text", summary));
  segments.push(...segment("text", withoutTags(rest, ["merge-summary", "abort-reason", "error"])));
  return segments;
}

function partSegments(lines: string[]): ResultSegment[] {
  const start = lines.findIndex(isTaskResultStart);
  if (start < 0) return segment("text", lines);
  const end = lastIndex(lines, start + 1, (line) => line.trim() === "</task-result>");
  let inner: string[];
  let after: string[];
  if (end >= 0) {
    inner = lines.slice(start + 1, end);
    after = lines.slice(end + 1);
  } else {
    inner = lines.slice(start + 1);
    after = [];
    while (inner.length > 0) {
      const last = inner[inner.length - 1]!;
      if (last.trim() !== "" && !LOOSE_ENDINGS.some((pattern) => pattern.test(last))) break;
      inner.pop();
    }
  }
  return [...segment("text", lines.slice(0, start)), ...taskResultSegments(inner), ...segment("text", after)];
}

export interface JobResult {
  /** The job named by its "── Job <x> ──" line; null for the results of a single job. */
  jobId: string | null;
  segments: ResultSegment[];
}

function splitJobs(lines: string[]): Array<{ jobId: string | null; lines: string[] }> {
  const parts: Array<{ jobId: string | null; lines: string[] }> = [{ jobId: null, lines: [] }];
  for (const line of lines) {
    const separator = JOB_SEPARATOR.exec(line.trim());
    if (separator) parts.push({ jobId: separator[1]!, lines: [] });
    else parts[parts.length - 1]!.lines.push(line);
  }
  return parts.filter((part) => part.lines.some((line) => line.trim() !== ""));
}

/** The results of a notice per job: one entry, or one per "── Job <x> ──" part of several. */
export function parseBackgroundJobs(input: string): JobResult[] {
  const normalised = input.replace(/\r\n?/g, "\n");
  let lines = normalised.split("\n");
  let wrapped = false;
  if (lines.length > 0 && OPEN_WRAPPER.test(lines[0]!.trim())) {
    lines = lines.slice(1);
    wrapped = true;
  }
  while (lines.length > 0 && lines[lines.length - 1]!.trim() === "") lines.pop();
  if (lines.length > 0 && CLOSE_WRAPPER.test(lines[lines.length - 1]!.trim())) {
    lines = lines.slice(0, -1);
    wrapped = true;
  }
  let index = 0;
  let skipped = false;
  let several = false;
  for (; index < lines.length; index += 1) {
    const line = lines[index]!.trim();
    if (line === "") continue;
    if (SEVERAL_JOBS.test(line)) several = true;
    else if (!ONE_JOB.test(line) && !RESUME.test(line)) break;
    skipped = true;
  }
  const rest = lines.slice(index);
  if (!wrapped && !skipped && !rest.some(isTaskResultStart)) return [{ jobId: null, segments: segment("text", normalised) }];
  if (!several) return [{ jobId: null, segments: partSegments(rest) }];
  return splitJobs(rest).map((part) => ({ jobId: part.jobId, segments: partSegments(part.lines) }));
}

/** Every segment of a notice, in order. */
export function parseBackgroundResult(input: string): ResultSegment[] {
  return parseBackgroundJobs(input).flatMap((job) => job.segments);
}

/** The segments that belong to one job of a notice (all of them when the notice has one job). */
export function jobResultSegments(input: string, jobId: string, jobIndex: number): ResultSegment[] {
  const jobs = parseBackgroundJobs(input);
  if (jobs.length === 1 && jobs[0]!.jobId === null) return jobs[0]!.segments;
  return (jobs.find((job) => job.jobId === jobId) ?? jobs[jobIndex])?.segments ?? [];
}
