// A peer's execution catalog (the workspaces and models its device offers to incoming agent
// messages) and a sender's choice from it. Both come from outside and are checked before use.
import { encodeCanonicalJson } from "./canonicalJson";
import { FriendProtocolError } from "./errors";
import { isDigest, isThinkingLevel, type ThinkingLevel } from "./grammars";
import { requireDigest, requireExactFields } from "./records";

export interface ExecutionWorkspace {
  id: string;
  name: string;
  description: string;
}

export interface ExecutionModel {
  id: string;
  name: string;
  vision: boolean;
  reasoningLevels: ThinkingLevel[];
  defaultThinking: ThinkingLevel | null;
  group?: { id: string; name: string };
}

export interface ExecutionCatalog {
  workspaces: ExecutionWorkspace[];
  models: ExecutionModel[];
  defaults: { workspaceId: string | null; modelRef: string | null; thinkingLevel: ThinkingLevel | null };
}

export interface ExecutionSelection {
  catalogRevision: string | null;
  workspaceId: string | null;
  modelRef: string | null;
  thinkingLevel: ThinkingLevel | null;
}

export const emptyExecutionSelection: Readonly<ExecutionSelection> = Object.freeze({
  catalogRevision: null,
  workspaceId: null,
  modelRef: null,
  thinkingLevel: null,
});

const MAX_WORKSPACES = 32;
const MAX_MODELS = 2_048;
const MAX_LEVELS = 7;
const MAX_CATALOG_BYTES = 1024 * 1024;
// The encoder may run a little past the limit so that the limit itself decides, with its own code.
const CATALOG_ENCODER_BYTES = MAX_CATALOG_BYTES + 2_048;
const CATALOG_ENCODER_OPTIONS = { maxNodes: 65_536, maxArrayLength: MAX_MODELS };
const WORKSPACE_FIELDS = ["id", "name", "description"];
const MODEL_FIELDS = ["id", "name", "vision", "reasoningLevels", "defaultThinking"];
const GROUPED_MODEL_FIELDS = [...MODEL_FIELDS, "group"];
const SELECTION_FIELDS = ["catalogRevision", "workspaceId", "modelRef", "thinkingLevel"];
// Control, format and surrogate characters would let a label hide or reorder what is shown.
const FORBIDDEN_LABEL_CHARACTER = /[\p{Cc}\p{Cf}\p{Cs}]/u;

function fail(code: string): never {
  throw new FriendProtocolError(code);
}

function requireLabel(value: unknown, maxLength: number, blankAllowed = false): void {
  if (typeof value !== "string" || value.length > maxLength) fail("invalid_execution_label");
  if (!blankAllowed && value.trim() === "") fail("invalid_execution_label");
  if (FORBIDDEN_LABEL_CHARACTER.test(value)) fail("invalid_execution_label");
}

function checkWorkspace(value: unknown): void {
  const workspace = requireExactFields(value, WORKSPACE_FIELDS);
  requireDigest(workspace.id);
  requireLabel(workspace.name, 80);
  requireLabel(workspace.description, 240, true);
}

function checkModel(value: unknown): void {
  const grouped = typeof value === "object" && value !== null && Object.hasOwn(value, "group");
  const model = requireExactFields(value, grouped ? GROUPED_MODEL_FIELDS : MODEL_FIELDS);
  requireDigest(model.id);
  requireLabel(model.name, 160);
  if (grouped) {
    const group = requireExactFields(model.group, ["id", "name"]);
    requireDigest(group.id);
    requireLabel(group.name, 160);
  }
  const levels: unknown = model.reasoningLevels;
  if (typeof model.vision !== "boolean" || !Array.isArray(levels) || levels.length > MAX_LEVELS) fail("invalid_execution_model");
  if (!levels.every(isThinkingLevel) || new Set(levels).size !== levels.length) fail("invalid_execution_thinking");
  const fallback = model.defaultThinking;
  if (fallback === null ? levels.length > 0 : !(levels as readonly unknown[]).includes(fallback)) fail("invalid_execution_default");
}

function requireUniqueIds(records: ReadonlyArray<{ id: string }>): void {
  const seen = new Set<string>();
  for (const { id } of records) {
    if (seen.has(id)) fail("duplicate_execution_reference");
    seen.add(id);
  }
}

function checkDefaults(value: unknown, catalog: Pick<ExecutionCatalog, "workspaces" | "models">): void {
  let defaults: Record<string, unknown>;
  try {
    defaults = requireExactFields(value, ["workspaceId", "modelRef", "thinkingLevel"]);
  } catch {
    fail("invalid_execution_default");
  }
  const { workspaceId, modelRef, thinkingLevel } = defaults;
  if (workspaceId !== null && !(isDigest(workspaceId) && catalog.workspaces.some((w) => w.id === workspaceId))) {
    fail("invalid_execution_default");
  }
  if (modelRef === null) {
    if (thinkingLevel !== null) fail("invalid_execution_default");
    return;
  }
  const model = isDigest(modelRef) ? catalog.models.find((m) => m.id === modelRef) : undefined;
  if (!model) fail("invalid_execution_default");
  const levels: readonly unknown[] = model.reasoningLevels;
  if (thinkingLevel === null ? levels.length > 0 : !levels.includes(thinkingLevel)) fail("invalid_execution_default");
}

function checkEncodedSize(catalog: unknown): void {
  let bytes: number;
  try {
    bytes = encodeCanonicalJson(catalog, CATALOG_ENCODER_BYTES, CATALOG_ENCODER_OPTIONS).bytes;
  } catch (error) {
    // One code for every catalog that is too big, whichever bound noticed it first.
    const code = error instanceof FriendProtocolError ? error.code : "";
    if (code === "payload_too_large" || code === "payload_too_complex") fail("execution_catalog_limit");
    throw error;
  }
  if (bytes > MAX_CATALOG_BYTES) fail("execution_catalog_limit");
}

/** Raises FriendProtocolError at the first breach; returns nothing for a sound catalog. */
export function validateExecutionCatalog(value: unknown): asserts value is ExecutionCatalog {
  const catalog = requireExactFields(value, ["workspaces", "models", "defaults"]);
  const { workspaces, models } = catalog;
  if (!Array.isArray(workspaces) || workspaces.length > MAX_WORKSPACES) fail("execution_catalog_limit");
  if (!Array.isArray(models) || models.length > MAX_MODELS) fail("execution_catalog_limit");
  workspaces.forEach(checkWorkspace);
  models.forEach(checkModel);
  const checked = { workspaces: workspaces as ExecutionWorkspace[], models: models as ExecutionModel[] };
  requireUniqueIds(checked.workspaces);
  requireUniqueIds(checked.models);
  checkDefaults(catalog.defaults, checked);
  checkEncodedSize(catalog);
}

/** A sender's choice: each reference null or a digest, the level null or a thinking level. */
export function validateExecutionSelection(value: unknown): asserts value is ExecutionSelection {
  const selection = requireExactFields(value, SELECTION_FIELDS);
  for (const field of ["catalogRevision", "workspaceId", "modelRef"]) {
    if (selection[field] !== null) requireDigest(selection[field]);
  }
  if (selection.thinkingLevel !== null && !isThinkingLevel(selection.thinkingLevel)) fail("invalid_execution_thinking");
}
