// Sessions created in the background while the user is still typing on the home page, one per
// {owner, workspace, model, thinking level}. A send takes the matching one, so its create only
// claims a session that already exists. Entries of another owner, or of the same workspace with
// other settings, are aborted; so is every entry when the signed-in account changes.
import { agentApi, createClientRequestId, onOwnerChange } from "../../foundation/engine";
import type { PromptModel, ThinkingLevel } from "./types";

export interface PreparedSessionTarget {
  ownerKey: string;
  workspace: string | null;
  model: PromptModel | null;
  thinkingLevel: ThinkingLevel;
}

export interface PreparedSession {
  key: string;
  ownerKey: string;
  workspace: string | null;
  /** The idempotency id the session is created with; a send that takes the entry reuses it. */
  clientRequestId: string;
  model: PromptModel | null;
  thinkingLevel: ThinkingLevel;
  controller: AbortController;
  /** Resolves to the created session's id; rejects when the create failed or was aborted. */
  creation: Promise<string>;
}

const pool = new Map<string, PreparedSession>();

export function preparedSessionKey(target: PreparedSessionTarget): string {
  return JSON.stringify([target.ownerKey, target.workspace, target.model?.providerId ?? null, target.model?.modelId ?? null, target.thinkingLevel]);
}

function drop(entry: PreparedSession): void {
  entry.controller.abort();
  pool.delete(entry.key);
}

/** Aborts and drops every entry not of `ownerKey` (every entry when it is null). */
export function dropPreparedSessionsOfOtherOwners(ownerKey: string | null): void {
  for (const entry of [...pool.values()]) if (entry.ownerKey !== ownerKey) drop(entry);
}

export function dropAllPreparedSessions(): void {
  for (const entry of [...pool.values()]) drop(entry);
}

function dropStaleEntries(target: PreparedSessionTarget, key: string): void {
  dropPreparedSessionsOfOtherOwners(target.ownerKey);
  for (const entry of [...pool.values()]) {
    if (entry.ownerKey === target.ownerKey && entry.workspace === target.workspace && entry.key !== key) drop(entry);
  }
}

function sessionIdOf(answer: unknown): string {
  const id = (answer as { id?: unknown } | null)?.id;
  if (typeof id !== "string" || id === "") throw new Error("session.create_invalid_answer");
  return id;
}

/** Creates the session for `target` in the background unless one is there; answers its id. */
export function preparePromptSession(target: PreparedSessionTarget): Promise<string> {
  const key = preparedSessionKey(target);
  dropStaleEntries(target, key);
  const existing = pool.get(key);
  if (existing) return existing.creation;
  const controller = new AbortController();
  const clientRequestId = createClientRequestId();
  const creation = agentApi.createSession!(undefined, {
    model: target.model ?? undefined,
    clientRequestId,
    workspace: target.workspace ?? undefined,
    prepared: true,
    thinkingLevel: target.thinkingLevel,
    signal: controller.signal,
  }).then(sessionIdOf);
  const entry: PreparedSession = { key, ownerKey: target.ownerKey, workspace: target.workspace, clientRequestId, model: target.model, thinkingLevel: target.thinkingLevel, controller, creation };
  pool.set(key, entry);
  // A failed preparation is not reported: the send then creates its own session.
  creation.catch(() => {
    if (pool.get(key) === entry) pool.delete(key);
  });
  return creation;
}

/** Removes and answers the entry for `target`, if there is one. */
export function takePreparedSession(target: PreparedSessionTarget): PreparedSession | undefined {
  const key = preparedSessionKey(target);
  dropStaleEntries(target, key);
  const entry = pool.get(key);
  pool.delete(key);
  return entry;
}

/** The entries' keys, oldest first; for tests and diagnostics. */
export const preparedSessionKeys = (): string[] => [...pool.keys()];

// Sessions prepared for one account are never handed to the next.
onOwnerChange(dropAllPreparedSessions);
