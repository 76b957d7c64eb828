// The daemon's store of per-workspace model defaults, and its record of the current selection.
import { isModelRef, isNonBlank, type ModelRef } from "./catalog";

export interface WorkspaceModelDefault {
  model: ModelRef;
  thinkingLevel: string | null;
  revision: number;
}

export type DaemonFetch = (url: string, init?: RequestInit) => Promise<Response>;

export function isWorkspaceModelDefault(value: unknown): value is WorkspaceModelDefault {
  const record = value as WorkspaceModelDefault | null;
  return Boolean(
    record &&
      typeof record === "object" &&
      isModelRef(record.model) &&
      (record.thinkingLevel === null || typeof record.thinkingLevel === "string") &&
      Number.isSafeInteger(record.revision) &&
      record.revision > 0,
  );
}

/** A read that failed: `answered` when an answer arrived but could not be read. */
export class DefaultReadError extends Error {
  constructor(readonly answered: boolean) {
    super(answered ? "workspace_default_unreadable" : "workspace_default_unanswered");
    this.name = "DefaultReadError";
  }
}

async function jsonOf(response: Response): Promise<unknown> {
  if (!response.ok) throw new DefaultReadError(false);
  try {
    return await response.json();
  } catch {
    throw new DefaultReadError(true);
  }
}

const sendJson = (method: string, body: unknown): RequestInit => ({
  method,
  headers: { "Content-Type": "application/json" },
  body: JSON.stringify(body),
});

export function createWorkspaceDefaultsClient(fetchDaemon: DaemonFetch) {
  return {
    /** {ok, default} as answered; a network failure or non-OK status rejects (DefaultReadError). */
    async read(workspace: string): Promise<{ ok?: unknown; default?: unknown } | null> {
      let response: Response;
      try {
        response = await fetchDaemon(`/sysapp/model-selection/workspace?workspace=${encodeURIComponent(workspace)}`);
      } catch {
        throw new DefaultReadError(false);
      }
      return (await jsonOf(response)) as { ok?: unknown; default?: unknown } | null;
    },
    async save(workspace: string, model: ModelRef, thinkingLevel: string, baseRevision: number): Promise<{ ok?: unknown; saved?: unknown; current?: unknown } | null> {
      const response = await fetchDaemon("/sysapp/model-selection/workspace", sendJson("PUT", { workspace, model, thinkingLevel, baseRevision }));
      return (await jsonOf(response)) as { ok?: unknown; saved?: unknown; current?: unknown } | null;
    },
    async seed(workspace: string, model: ModelRef, thinkingLevel: string | null): Promise<{ ok?: unknown; seeded?: unknown } | null> {
      const response = await fetchDaemon("/sysapp/model-selection/workspace/seed", sendJson("POST", { workspace, model, thinkingLevel }));
      return (await jsonOf(response)) as { ok?: unknown; seeded?: unknown } | null;
    },
    /** Tells the daemon the current selection; failures are ignored. The daemon spells these two
     * keys `providerID` and `modelID`. */
    async announce(model: ModelRef | null, variant: string, syncTs: number): Promise<void> {
      const body = { model: model ? { providerID: model.providerId, modelID: model.modelId } : null, variant, syncTs };
      try {
        await fetchDaemon("/sysapp/model-selection/current", sendJson("POST", body));
      } catch {
        // the daemon learns the selection with the next change
      }
    },
  };
}

export type WorkspaceDefaultsClient = ReturnType<typeof createWorkspaceDefaultsClient>;

/** A stored {selection, thinkingLevel} pair, when it names a model. */
export function readSelectionRecord(value: unknown): { selection: ModelRef; thinkingLevel: string | null } | null {
  const record = value as { selection?: unknown; thinkingLevel?: unknown } | null;
  if (!record || typeof record !== "object" || !isModelRef(record.selection)) return null;
  return {
    selection: { providerId: record.selection.providerId, modelId: record.selection.modelId },
    thinkingLevel: isNonBlank(record.thinkingLevel) ? record.thinkingLevel : null,
  };
}
