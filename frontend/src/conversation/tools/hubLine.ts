// The one-line account of a "hub" call (messages to peer agents, background jobs, processes):
// which verb on which target, with what payload, and what came of it.
import { isRecord } from "../session/engineEvent";
import { cut } from "./toolValues";

export type HubVerb =
  | "sendTo" | "waitFrom" | "waitAny" | "inbox" | "listPeers" | "waitJobs" | "jobs" | "cancel" | "start"
  | "ps" | "logs" | "stop" | "restart" | "describe" | "stdin" | "waitProc";

export type HubOutcomeKey = "delivered" | "failed" | "injected" | "revived" | "woken" | "count" | "online" | "cancelled" | "notFound" | "already";

export type HubOutcome =
  | { key: HubOutcomeKey; n?: number; extra?: string }
  | { text: string };

export type HubTone = "ok" | "failed" | "pending" | "faded";

export interface HubLine {
  verb: HubVerb;
  target: string;
  payload: string;
  outcome: HubOutcome | null;
  tone: HubTone;
  /** Shown faded and without output: waited for nothing, an empty inbox, jobs that all still run. */
  noise: boolean;
  /** The intent note (`i`) when it says something the payload does not. */
  intent: string;
  /** The verbs whose output block follows the line. */
  showOutput: boolean;
}

const OUTPUT_VERBS = new Set<HubVerb>(["inbox", "waitJobs", "jobs", "logs", "describe", "stdin", "waitProc"]);
const RECEIPT_KEYS = new Set(["delivered", "failed", "injected", "revived", "woken"]);
const JOB_MARKS: Record<string, string> = { completed: "✓", failed: "✗", cancelled: "⊘", running: "…" };

const str = (value: unknown): string => (typeof value === "string" ? value : typeof value === "number" ? String(value) : "");
const records = (value: unknown): Record<string, unknown>[] => (Array.isArray(value) ? value.filter(isRecord) : []);
const idList = (value: unknown): string => (Array.isArray(value) ? value.map(str).filter(Boolean).join(", ") : str(value));

/** The details the hub answers with (the result's `details`, else the result object itself). */
function detailsOf(result: unknown): Record<string, unknown> {
  if (!isRecord(result)) return {};
  return isRecord(result.details) ? result.details : result;
}

function replyOf(waited: unknown): { from: string; body: string } | null {
  if (!isRecord(waited)) return null;
  const reply = isRecord(waited.reply) ? waited.reply : isRecord(waited.message) ? waited.message : Array.isArray(waited.messages) && isRecord(waited.messages[0]) ? waited.messages[0] : waited;
  const body = str(reply.body ?? reply.text ?? reply.content ?? (typeof reply.message === "string" ? reply.message : undefined));
  if (!body) return null;
  return { from: str(reply.from ?? waited.from), body };
}

export interface JobSummary {
  text: string;
  tone: Exclude<HubTone, "faded">;
  allRunning: boolean;
}

export function jobSummary(jobs: Record<string, unknown>[]): JobSummary {
  const marks = jobs.map((job) => `${str(job.label) || str(job.id ?? job.jobId)} ${JOB_MARKS[str(job.status)] ?? "…"}`);
  let text = cut(marks.join("、"), 100);
  const done = jobs.find((job) => job.status === "completed");
  const doneText = done ? str(done.result ?? done.output ?? done.text) : "";
  if (doneText) text += `｜${cut(doneText.replace(/\s+/g, " ").trim(), 80)}`;
  const allRunning = jobs.length > 0 && jobs.every((job) => job.status === "running" || job.status === undefined);
  const tone = jobs.some((job) => job.status === "failed") ? "failed" : allRunning ? "pending" : "ok";
  return { text, tone, allRunning };
}

const CANCEL_KEYS: Record<string, HubOutcomeKey> = { cancelled: "cancelled", not_found: "notFound", already_completed: "already" };

export function hubLine(call: { args?: unknown; result?: unknown; status: string }, resultText: string): HubLine {
  const a = isRecord(call.args) ? call.args : {};
  const op = str(a.op) || "list";
  const name = str(a.name);
  const details = detailsOf(call.result);
  const hasResult = call.result !== undefined && call.result !== null;
  const raw = (): HubOutcome | null => (resultText.trim() ? { text: cut(resultText.trim(), 100) } : null);
  const jobs = records(details.jobs);
  const cancelled = records(details.cancelled);
  let line: Omit<HubLine, "noise" | "intent" | "showOutput"> = { verb: "ps", target: name, payload: "", outcome: null, tone: "ok" };
  let noise = false;

  switch (op) {
    case "send":
      if (name && a.to === undefined && a.from === undefined) {
        const keys = Array.isArray(a.keys) ? a.keys.map(str).join(" ") : "";
        line = { verb: "stdin", target: name, payload: cut(str(a.text) || keys, 80), outcome: raw(), tone: "ok" };
      } else {
        line = { verb: "sendTo", target: idList(a.to), payload: cut(str(a.message), 60), outcome: null, tone: "ok" };
        const reply = replyOf(details.waited);
        const receipts = records(details.receipts);
        if (reply) line.outcome = { text: cut(`${reply.from}: ${reply.body}`, 90) };
        else if (receipts.length > 0) {
          const outcome = str(receipts[0]!.outcome) || "delivered";
          const recipients = receipts.map((receipt) => str(receipt.to ?? receipt.recipient)).filter(Boolean).join("、");
          line.outcome = RECEIPT_KEYS.has(outcome) ? { key: outcome as HubOutcomeKey, extra: recipients } : { text: outcome };
          if (outcome === "failed") line.tone = "failed";
        } else if (hasResult) line.outcome = { key: "delivered" };
        noise = details.waited === null;
      }
      break;
    case "wait":
      if (name) {
        line = { verb: "waitProc", target: name, payload: str(a.pattern ?? a.for), outcome: raw(), tone: details.timedOut === true ? "faded" : "ok" };
      } else {
        const from = str(a.from);
        const reply = replyOf(details.waited);
        const agents = Array.isArray(details.agents) ? details.agents : [];
        if (jobs.length > 0) {
          const summary = jobSummary(jobs);
          line = { verb: "waitJobs", target: cut(jobs.map((job) => str(job.id ?? job.jobId)).join(", "), 40), payload: "", outcome: { text: summary.text }, tone: summary.tone };
          noise = summary.allRunning;
        } else {
          line = { verb: from ? "waitFrom" : "waitAny", target: from, payload: "", outcome: reply ? { text: cut(`${reply.from}: ${reply.body}`, 90) } : null, tone: "ok" };
          noise = details.waited === null || (hasResult && !reply && agents.length === 0);
        }
      }
      break;
    case "inbox": {
      const messages = Array.isArray(details.messages) ? details.messages : Array.isArray(details.inbox) ? details.inbox : null;
      const n = messages ? messages.length : Number(details.count ?? 0) || 0;
      line = { verb: "inbox", target: "", payload: "", outcome: hasResult ? { key: "count", n } : null, tone: "ok" };
      noise = hasResult && n === 0;
      break;
    }
    case "list": {
      const peers = Array.isArray(details.peers) ? details.peers : Array.isArray(details.agents) ? details.agents : [];
      line = { verb: "listPeers", target: "", payload: "", outcome: hasResult ? { key: "online", n: peers.length } : null, tone: "ok" };
      break;
    }
    case "jobs": {
      const summary = jobSummary(jobs);
      line = { verb: "jobs", target: "", payload: "", outcome: jobs.length ? { text: summary.text } : raw(), tone: jobs.length ? summary.tone : "ok" };
      noise = summary.allRunning;
      break;
    }
    case "cancel": {
      const ids = idList(a.ids ?? a.id ?? a.jobId);
      const first = cancelled[0];
      const key = first ? CANCEL_KEYS[str(first.status)] : undefined;
      const outcome: HubOutcome | null = cancelled.length > 1 ? { key: "count", n: cancelled.length } : key ? { key } : raw();
      line = { verb: "cancel", target: cut(ids, 40), payload: "", outcome, tone: key === "notFound" ? "failed" : "ok" };
      break;
    }
    case "start": {
      const app = str(a.app ?? a.application ?? a.command);
      const argv = Array.isArray(a.args) ? a.args.map(str).join(" ") : str(a.args);
      line = { verb: "start", target: name, payload: cut([app, argv].filter(Boolean).join(" "), 80), outcome: raw(), tone: "ok" };
      break;
    }
    case "ps": case "logs": case "stop": case "restart": case "describe":
      line = { verb: op, target: name, payload: op === "logs" ? str(a.grep) : "", outcome: raw(), tone: "ok" };
      break;
    default:
      line = { verb: "ps", target: name, payload: "", outcome: raw(), tone: "ok" };
  }
  // Something cancelled is always worth showing.
  if (cancelled.some((entry) => entry.status === "cancelled") || jobs.some((job) => job.status === "cancelled")) noise = false;
  if (call.status === "running") noise = false;
  const intent = str(a.i);
  return { ...line, tone: noise ? "faded" : line.tone, noise, intent: intent && intent !== line.payload ? intent : "", showOutput: OUTPUT_VERBS.has(line.verb) };
}
