// Loop mode (`/loop`): a prompt body that is submitted again after every completed turn, until a
// round count or a time limit is reached, the user turns it off, or an interrupted turn pauses it.
import { translate } from "../../../foundation/i18n";
import type { ToastLevel } from "../../../foundation/ui/toast";

export type LoopPhase = "off" | "armed" | "running" | "paused";
export type LoopLimit = { kind: "count"; max: number } | { kind: "duration"; ms: number } | null;

export interface LoopSnapshot {
  phase: LoopPhase;
  prompt: string;
  rounds: number;
  limit: LoopLimit;
  deadline: number | null;
}

export type LoopAction =
  | { kind: "toggle" }
  | { kind: "resume" }
  | { kind: "pause" }
  | { kind: "start"; body: string; limit: LoopLimit }
  | { kind: "error"; error: "invalid-limit" | "mixed-limit" };

const COUNT = /^(\d+)$/;
const DURATION = /^(\d+)(s|sec|secs|seconds?|m|min|mins|minutes?|h|hr|hrs|hours?)$/i;
const UNIT_MS: Record<string, number> = { s: 1_000, m: 60_000, h: 3_600_000 };

/** A count or duration token; "invalid" when its number is not a safe positive integer. */
function readLimit(token: string): LoopLimit | "invalid" | undefined {
  const count = COUNT.exec(token);
  const duration = count ? null : DURATION.exec(token);
  const digits = count?.[1] ?? duration?.[1];
  if (digits === undefined) return undefined;
  const value = Number(digits);
  if (!Number.isSafeInteger(value) || value <= 0) return "invalid";
  if (count) return { kind: "count", max: value };
  const ms = value * UNIT_MS[duration![2]![0]!.toLowerCase()]!;
  return Number.isSafeInteger(ms) ? { kind: "duration", ms } : "invalid";
}

export function parseLoopArgument(argument: string): LoopAction {
  const text = argument.trim();
  if (text === "") return { kind: "toggle" };
  const lower = text.toLowerCase();
  if (lower === "resume" || lower === "pause") return { kind: lower };
  const [first = "", ...restTokens] = text.split(/\s+/);
  const limit = readLimit(first);
  if (limit === "invalid") return { kind: "error", error: "invalid-limit" };
  if (limit === undefined) return { kind: "start", body: text, limit: null };
  const rest = text.slice(first.length).trim();
  if (rest === "") return { kind: "start", body: "", limit };
  if (readLimit(restTokens[0] ?? "") !== undefined) return { kind: "error", error: "mixed-limit" };
  return { kind: "start", body: rest, limit };
}

export interface LoopDeps {
  now(): number;
  toast(text: string, level: ToastLevel): void;
  /** Whether the session works or a send is in flight (the body then waits in the held queue). */
  busy(): boolean;
  heldQueueEmpty(): boolean;
  send(body: string): Promise<unknown>;
  hold(body: string): void;
  /** Tells readers the snapshot changed. */
  changed(): void;
}

export function createLoopController(deps: LoopDeps) {
  const loop: LoopSnapshot = { phase: "off", prompt: "", rounds: 0, limit: null, deadline: null };
  let lastEndAt = -Infinity;

  function reset(phase: LoopPhase, limit: LoopLimit = null): void {
    Object.assign(loop, { phase, prompt: "", rounds: 0, limit, deadline: null });
    deps.changed();
  }

  function submit(): void {
    const body = loop.prompt;
    if (deps.busy()) {
      deps.hold(body);
      return;
    }
    deps.send(body).catch(() => {
      if (loop.phase === "running") {
        loop.phase = "paused";
        deps.changed();
      }
    });
  }

  /** Starts running with `body` (the caller sends it when `submitNow` is false). */
  function run(body: string, limit: LoopLimit, submitNow: boolean): void {
    Object.assign(loop, {
      phase: "running",
      prompt: body,
      rounds: 0,
      limit,
      deadline: limit?.kind === "duration" ? deps.now() + limit.ms : null,
    });
    deps.changed();
    if (submitNow) submit();
  }

  function command(argument: string): void {
    const action = parseLoopArgument(argument);
    switch (action.kind) {
      case "error":
        deps.toast(translate(action.error === "invalid-limit" ? "loop.error.invalidLimit" : "loop.error.mixedLimit"), "error");
        return;
      case "toggle":
        if (loop.phase === "off") {
          reset("armed");
          deps.toast(translate("loop.toast.armed"), "info");
        } else {
          reset("off");
          deps.toast(translate("loop.toast.off"), "info");
        }
        return;
      case "start":
        if (action.body) {
          run(action.body, action.limit, true);
          deps.toast(translate("loop.toast.start"), "info");
        } else {
          reset("armed", action.limit);
          deps.toast(translate("loop.toast.armed"), "info");
        }
        return;
      case "resume":
        if (loop.phase === "paused" && loop.prompt) {
          loop.phase = "running";
          deps.changed();
          submit();
        }
        return;
      case "pause":
        if (loop.phase === "running") {
          loop.phase = "paused";
          deps.changed();
        }
    }
  }

  /** An armed loop takes the user's next non-empty prompt as its body (the caller sends it). */
  function noteUserPrompt(text: string): void {
    if (loop.phase === "armed" && text.trim()) run(text.trim(), loop.limit, false);
  }

  function turnEnd(reason: string, at: number): void {
    if (at <= lastEndAt) return;
    lastEndAt = at;
    if (reason === "aborted" || reason === "error") {
      if (loop.phase === "running") {
        loop.phase = "paused";
        deps.changed();
      }
      return;
    }
    if (loop.phase !== "running" && loop.phase !== "paused") return;
    loop.rounds += 1;
    deps.changed();
    if (loop.limit?.kind === "count" && loop.rounds >= loop.limit.max) {
      const rounds = loop.rounds;
      reset("off");
      deps.toast(translate("loop.toast.finished", { n: rounds }), "info");
      return;
    }
    if (loop.deadline !== null && deps.now() >= loop.deadline) {
      reset("off");
      deps.toast(translate("loop.toast.expired"), "info");
      return;
    }
    if (loop.phase === "running" && deps.heldQueueEmpty()) submit();
  }

  return { command, noteUserPrompt, turnEnd, snapshot: (): LoopSnapshot => ({ ...loop }) };
}
