// AI repair of a failed dependency: a new agent session started with the repair prompt the engine
// writes, submitted through the window's one prompt submission so it never replaces another
// message being handed over. One repair runs at a time; a repair whose submission failed runs
// again into the same session with the same request id.
import { createSignal } from "solid-js";
import type { SubmitPromptOptions } from "../submission/promptSubmission";
import type { PromptRequest, PromptSubmission, ThinkingLevel } from "../submission/types";
import { MEMORY_REPAIR_PURPOSE, PROMPT_ACCEPTANCE_UNKNOWN, SUBMISSION_IN_PROGRESS } from "../submission/types";
import type { DependencyStore } from "./dependencyStore";

export const REPAIR_NO_MODEL = "repair.no_model";
const STATE_CHANGED_CODES = new Set(["deps.in_progress", "deps.already_ready", "deps.unknown", "deps.failure_changed"]);

export interface DependencyRepair {
  id: string;
  prompt: { text: string };
  payload: PromptRequest;
  sessionId?: string;
  submitted: boolean;
}

export type RepairOutcome =
  | { kind: "busy" }
  | { kind: "submitted"; sessionId: string }
  | { kind: "not_applicable" }
  | { kind: "state_changed" }
  | { kind: "failed"; error: string; text?: string; sessionId?: string };

export type CopyOutcome = "copied" | "no_text" | "copy_failed" | "not_applicable" | { error: string };

export interface HomeSelectionSnapshot {
  workspace: string | null;
  model: PromptRequest["model"];
  thinkingLevel: ThinkingLevel;
}

export interface DependencyRepairDeps {
  store: Pick<DependencyStore, "loadDependencies" | "coreDiagnostic">;
  fetchRepairPrompt(id: string): Promise<unknown>;
  submission(): PromptSubmission;
  submitPrompt(request: PromptRequest, options: SubmitPromptOptions): Promise<PromptSubmission>;
  resetSubmission(): void;
  captureSelection(): HomeSelectionSnapshot;
  openSession(sessionId: string): void;
  copy(text: string): Promise<boolean>;
}

const errorCode = (error: unknown): { status?: number; code?: string } => (error && typeof error === "object" ? (error as { status?: number; code?: string }) : {});
const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function createDependencyRepair(deps: DependencyRepairDeps) {
  const [repair, setRepair] = createSignal<DependencyRepair | null>(null);
  const [running, setRunning] = createSignal(false);
  const [copying, setCopying] = createSignal(false);

  const repairOf = (id: string) => (repair()?.id === id ? repair()! : null);

  /** The submission record is free, or holds the failed submission of this very repair. */
  function submissionFreeFor(id: string): boolean {
    const current = deps.submission();
    if (current.status === "idle") return true;
    const own = repairOf(id);
    return current.status === "error" && current.purpose === MEMORY_REPAIR_PURPOSE && own !== null && !own.submitted && current.text === own.payload.text;
  }

  async function fetchPromptText(id: string): Promise<string> {
    const answer = (await deps.fetchRepairPrompt(id)) as { text?: unknown } | null;
    if (typeof answer?.text !== "string" || answer.text === "") throw new Error("repair.prompt_invalid");
    return answer.text;
  }

  async function run(id: string): Promise<RepairOutcome> {
    if (!submissionFreeFor(id)) return { kind: "busy" };
    const selection = deps.captureSelection();
    let text: string;
    try {
      text = await fetchPromptText(id);
    } catch (error) {
      return settleError(id, error);
    }
    if (!submissionFreeFor(id)) return { kind: "busy" };

    const existing = repairOf(id);
    if (existing?.submitted && existing.sessionId && existing.prompt.text === text) {
      deps.openSession(existing.sessionId);
      return { kind: "submitted", sessionId: existing.sessionId };
    }
    const retrying = existing !== null && !existing.submitted && deps.submission().status === "error" && existing.prompt.text === text;
    let record = existing!;
    if (!retrying) {
      record = {
        id,
        prompt: { text },
        payload: { workspace: selection.workspace, model: selection.model, thinkingLevel: selection.thinkingLevel, text, attachments: [], purpose: MEMORY_REPAIR_PURPOSE },
        submitted: false,
      };
      setRepair(record);
    }
    if (!record.payload.model) return { kind: "failed", error: REPAIR_NO_MODEL, text };

    let result: PromptSubmission;
    try {
      result = await deps.submitPrompt(record.payload, { protectExisting: true });
    } catch (error) {
      if (messageOf(error) === SUBMISSION_IN_PROGRESS) return { kind: "busy" };
      return settleError(id, error);
    }
    const sessionId = result.sessionId;
    if (sessionId) record = updateRecord(id, { sessionId }) ?? record;
    if (result.status !== "ready" || !sessionId) {
      return { kind: "failed", error: result.error || PROMPT_ACCEPTANCE_UNKNOWN, text, ...(sessionId ? { sessionId } : {}) };
    }
    updateRecord(id, { submitted: true });
    deps.openSession(sessionId);
    deps.resetSubmission();
    return { kind: "submitted", sessionId };
  }

  function updateRecord(id: string, change: Partial<DependencyRepair>): DependencyRepair | null {
    const current = repairOf(id);
    if (!current) return null;
    const next = { ...current, ...change };
    setRepair(next);
    return next;
  }

  async function settleError(id: string, error: unknown): Promise<RepairOutcome> {
    const { status, code } = errorCode(error);
    if (status === 409 && code === "deps.not_applicable") {
      if (repair()?.id === id) setRepair(null);
      await deps.store.loadDependencies();
      return { kind: "not_applicable" };
    }
    if (status === 409 && code && STATE_CHANGED_CODES.has(code)) {
      await deps.store.loadDependencies();
      return { kind: "state_changed" };
    }
    const own = repairOf(id);
    return { kind: "failed", error: messageOf(error), ...(own ? { text: own.prompt.text } : {}), ...(own?.sessionId ? { sessionId: own.sessionId } : {}) };
  }

  async function runDependencyRepair(id: string): Promise<RepairOutcome> {
    if (running()) return { kind: "busy" };
    setRunning(true);
    try {
      return await run(id);
    } finally {
      setRunning(false);
    }
  }

  /** Copies the repair prompt of `id`, or without an id the core diagnostic's recovery steps. */
  async function copyDependencyRepairPrompt(id?: string): Promise<CopyOutcome> {
    setCopying(true);
    try {
      let text: string | undefined;
      if (id === undefined) text = deps.store.coreDiagnostic()?.copyText;
      else text = repairOf(id)?.prompt.text ?? (await fetchPromptText(id));
      if (!text) return "no_text";
      return (await deps.copy(text)) ? "copied" : "copy_failed";
    } catch (error) {
      const { status, code } = errorCode(error);
      if (status === 409) {
        await deps.store.loadDependencies();
        if (code === "deps.not_applicable") return "not_applicable";
      }
      return { error: messageOf(error) };
    } finally {
      setCopying(false);
    }
  }

  const dependencyRepairSession = (id: string): string | undefined => repairOf(id)?.sessionId;

  function reopenDependencyRepair(id: string): boolean {
    const sessionId = dependencyRepairSession(id);
    if (sessionId) deps.openSession(sessionId);
    return sessionId !== undefined;
  }

  return { repair, running, copying, runDependencyRepair, copyDependencyRepairPrompt, reopenDependencyRepair, dependencyRepairSession };
}

export type DependencyRepairFlow = ReturnType<typeof createDependencyRepair>;
