// The home page's model and thinking level: the catalog, the current selection, and per workspace
// the default the daemon keeps, so every workspace opens with the model last chosen for it.
// Every asynchronous answer is checked against counters taken when it started (read sequence,
// workspace generation, local changes, completed saves, save invalidations) before it changes
// anything; saves run one after another on one chain.
import { createSignal } from "solid-js";
import {
  findModel,
  LEVEL_UNAVAILABLE,
  modelLevels,
  pickThinkingLevel,
  sameModel,
  thinkingOptionsFor,
  type CatalogModel,
  type CatalogProvider,
  type ModelRef,
  type ThinkingLevel,
} from "./catalog";
import { resolveDefaultModelSetting } from "./defaultModelSetting";
import {
  DefaultReadError,
  isWorkspaceModelDefault,
  readSelectionRecord,
  type WorkspaceDefaultsClient,
  type WorkspaceModelDefault,
} from "./workspaceDefaults";

export const MODEL_UNAVAILABLE = "工作区首页默认模型不可用，请重新选择";
export { LEVEL_UNAVAILABLE };
export const FORMAT_INVALID = "工作区首页默认格式无效，请重试";
export const NOT_CONFIRMED = "工作区首页默认未确认，请重试";
export const SEED_FAILED = "工作区首页默认未保存，请重试";
export const SAVE_FAILED = "工作区首页模型与推理强度未保存，请重试";

export const LEGACY_SELECTION_KEY = "zuvi:agent-home-selection";
export const workspaceSelectionKey = (workspace: string | null) => `${LEGACY_SELECTION_KEY}:ws:${workspace || "default"}`;

export type CatalogStatus = "loading" | "ready" | "error";

export interface KeyValueStore {
  read(key: string): unknown;
  write(key: string, value: unknown): void;
  remove(key: string): void;
}

export interface HomeSelectionDeps {
  defaults: WorkspaceDefaultsClient;
  listProviders(): Promise<unknown>;
  listModels(): Promise<unknown>;
  /** The engine's settings object. */
  settings(): unknown;
  /** The current workspace (reactive). */
  currentWorkspace(): string | null;
  storage: KeyValueStore;
  now(): number;
}

interface PendingDefault {
  model: ModelRef;
  thinkingLevel: string | null;
}

const listOf = <T>(answer: unknown, key: string): T[] => {
  const list = (answer as Record<string, unknown> | null)?.[key];
  return Array.isArray(list) ? (list as T[]) : [];
};

export function createHomeSelection(deps: HomeSelectionDeps) {
  const [catalogStatus, setCatalogStatus] = createSignal<CatalogStatus>("loading");
  const [providers, setProviders] = createSignal<CatalogProvider[]>([]);
  const [models, setModels] = createSignal<CatalogModel[]>([]);
  const [selection, setSelection] = createSignal<ModelRef | null>(null, { equals: sameModelOrBothNull });
  const [thinking, setThinking] = createSignal<ThinkingLevel>("off");
  const [loadedWorkspace, setLoadedWorkspace] = createSignal<string | null>(null);
  const [pending, setPending] = createSignal<PendingDefault | null>(null);
  const [confirmed, setConfirmed] = createSignal(false);
  const [savesInFlight, setSavesInFlight] = createSignal(0);
  const [error, setError] = createSignal<string | null>(null);

  let revision = 0;
  let readSeq = 0;
  let workspaceGeneration = 0;
  let localChanges = 0;
  let savesCompleted = 0;
  let saveInvalidations = 0;
  let currentRead: { generation: number; promise: Promise<void> } | null = null;
  let saveChain: Promise<void> = Promise.resolve();
  let catalogSeq = 0;
  let catalogLoad: Promise<CatalogStatus> | null = null;

  const inCatalog = (ref: ModelRef | null | undefined) => Boolean(findModel(models(), ref));
  const levelsOf = (ref: ModelRef | null | undefined) => modelLevels(findModel(models(), ref));

  function announce(): void {
    void deps.defaults.announce(selection(), thinking(), deps.now());
  }

  function writeLocalCopy(): void {
    deps.storage.write(workspaceSelectionKey(deps.currentWorkspace() ?? loadedWorkspace()), { selection: selection(), thinkingLevel: thinking() });
  }

  const readLegacy = () => readSelectionRecord(deps.storage.read(LEGACY_SELECTION_KEY));

  function fallbackSelection(): ModelRef | null {
    const legacy = readLegacy();
    if (legacy && inCatalog(legacy.selection)) return legacy.selection;
    const setting = resolveDefaultModelSetting(deps.settings(), models());
    if (setting.status === "ready" && setting.model) return setting.model;
    const first = models().find((model) => model.providerId === "vuzadi") ?? models()[0];
    return first ? { providerId: first.providerId, modelId: first.modelId } : null;
  }

  function fallbackThinking(model: ModelRef | null): ThinkingLevel {
    if (!model) return "off";
    const vuzadi = (deps.settings() as { vuzadi?: { defaultThinkingLevel?: unknown } } | null)?.vuzadi;
    const setting = typeof vuzadi?.defaultThinkingLevel === "string" && vuzadi.defaultThinkingLevel.trim() ? vuzadi.defaultThinkingLevel.trim() : null;
    try {
      return pickThinkingLevel(readLegacy()?.thinkingLevel ?? setting, levelsOf(model));
    } catch (failure) {
      setError((failure as Error).message);
      return "off";
    }
  }

  function takeFallback(): void {
    const model = fallbackSelection();
    setSelection(model);
    setThinking(fallbackThinking(model));
  }

  /** Applies the pending default once the catalog has models; `force` announces it even unchanged. */
  function applyPending(force = false): void {
    const wanted = pending();
    if (!wanted || models().length === 0) return;
    if (!inCatalog(wanted.model)) {
      setConfirmed(false);
      setError(MODEL_UNAVAILABLE);
      return;
    }
    let level: ThinkingLevel;
    try {
      level = pickThinkingLevel(wanted.thinkingLevel, levelsOf(wanted.model));
    } catch (failure) {
      setConfirmed(false);
      setError((failure as Error).message);
      return;
    }
    const changed = !sameModel(selection(), wanted.model) || thinking() !== level;
    setSelection({ providerId: wanted.model.providerId, modelId: wanted.model.modelId });
    setThinking(level);
    setPending(null);
    setConfirmed(true);
    setError(null);
    writeLocalCopy();
    if (changed || force) announce();
  }

  const adopt = (stored: WorkspaceModelDefault) => setPending({ model: stored.model, thinkingLevel: stored.thinkingLevel });

  /** Keeps the current selection when the catalog still has it; else it waits as a pending default. */
  function fitSelectionToCatalog(): void {
    const current = selection();
    if (!current) return takeFallback();
    if (!inCatalog(current)) {
      setPending({ model: current, thinkingLevel: thinking() });
      setConfirmed(false);
      setError(MODEL_UNAVAILABLE);
      return;
    }
    try {
      pickThinkingLevel(thinking(), levelsOf(current));
    } catch {
      setPending({ model: current, thinkingLevel: thinking() });
      setConfirmed(false);
      setError(LEVEL_UNAVAILABLE);
    }
  }

  function loadModelCatalog(force = false): Promise<CatalogStatus> {
    if (catalogLoad && !force) return catalogLoad;
    const seq = ++catalogSeq;
    setCatalogStatus("loading");
    const load: Promise<CatalogStatus> = (async () => {
      try {
        const [providerAnswer, modelAnswer] = await Promise.all([deps.listProviders(), deps.listModels()]);
        if (seq !== catalogSeq) return catalogStatus();
        setProviders(listOf<CatalogProvider>(providerAnswer, "providers"));
        setModels(listOf<CatalogModel>(modelAnswer, "models"));
        fitSelectionToCatalog();
        setCatalogStatus("ready");
        const workspace = deps.currentWorkspace();
        if (workspace && workspace !== loadedWorkspace()) void loadWorkspaceDefault(workspace);
        else applyPending();
        announce();
        return "ready";
      } catch {
        if (seq === catalogSeq) setCatalogStatus("error");
        return "error";
      } finally {
        if (seq === catalogSeq) catalogLoad = null;
      }
    })();
    catalogLoad = load;
    return load;
  }

  async function seed(workspace: string, legacy: PendingDefault, generation: number, localAt: number): Promise<boolean> {
    const current = () => generation === workspaceGeneration;
    try {
      const answer = await deps.defaults.seed(workspace, legacy.model, legacy.thinkingLevel);
      if (answer?.ok === true && answer.seeded === true) {
        if (current()) {
          revision = 1;
          setConfirmed(true);
        }
      } else {
        // Another window seeded first: take what the daemon keeps.
        const again = await deps.defaults.read(workspace);
        if (again?.ok !== true || !isWorkspaceModelDefault(again.default)) return false;
        if (current()) {
          revision = again.default.revision;
          setConfirmed(true);
          if (localChanges === localAt) {
            adopt(again.default);
            applyPending();
          }
        }
      }
      deps.storage.remove(LEGACY_SELECTION_KEY);
      return true;
    } catch {
      return false;
    }
  }

  function loadWorkspaceDefault(workspace: string | null | undefined): Promise<void> {
    if (!workspace) return Promise.resolve();
    if (workspace === loadedWorkspace() && currentRead && currentRead.generation === workspaceGeneration) return currentRead.promise;
    const changed = workspace !== loadedWorkspace();
    if (changed) {
      setLoadedWorkspace(workspace);
      revision = 0;
      setPending(null);
      workspaceGeneration += 1;
      setSavesInFlight(0);
      setError(null);
      setSelection(null);
      setThinking("off");
    }
    const savesWereInFlight = savesInFlight() > 0;
    const hadError = error() !== null;
    const inOrder = !changed && confirmed() && !hadError && !pending();
    if (!inOrder) setConfirmed(false);

    const seq = ++readSeq;
    const generation = workspaceGeneration;
    const savesAt = savesCompleted;
    const localAt = localChanges;
    const stale = () => seq !== readSeq || generation !== workspaceGeneration || savesAt !== savesCompleted;
    const superseded = () => savesWereInFlight || localChanges !== localAt;

    const read = { generation, promise: Promise.resolve() };
    read.promise = (async () => {
      try {
        const answer = await deps.defaults.read(workspace);
        if (stale()) return;
        const stored = answer?.default ?? null;
        if (answer?.ok !== true || (stored !== null && !isWorkspaceModelDefault(stored))) {
          setConfirmed(false);
          setError(FORMAT_INVALID);
          return;
        }
        revision = stored ? stored.revision : 0;
        setConfirmed(true);
        if (superseded()) return;
        if (stored) {
          adopt(stored);
          applyPending();
          return;
        }
        const legacy = readLegacy();
        if (legacy) {
          setPending({ model: legacy.selection, thinkingLevel: legacy.thinkingLevel });
          applyPending();
          setConfirmed(false);
          const seeded = await seed(workspace, { model: legacy.selection, thinkingLevel: legacy.thinkingLevel }, generation, localAt);
          if (!seeded && generation === workspaceGeneration) setError(SEED_FAILED);
          return;
        }
        if (changed || hadError) {
          takeFallback();
          announce();
        }
      } catch (failure) {
        const answered = failure instanceof DefaultReadError && failure.answered;
        if (stale() || superseded() || (inOrder && !answered)) return;
        setConfirmed(false);
        setError(answered ? FORMAT_INVALID : NOT_CONFIRMED);
        const copy = readSelectionRecord(deps.storage.read(workspaceSelectionKey(workspace)));
        if (copy && inCatalog(copy.selection)) {
          setSelection(copy.selection);
          setThinking(pickThinkingLevel(copy.thinkingLevel, levelsOf(copy.selection), true));
        }
      } finally {
        if (currentRead === read) currentRead = null;
      }
    })();
    currentRead = read;
    return read.promise;
  }

  function invalidatePendingWork(): void {
    saveInvalidations += 1;
    readSeq += 1;
    currentRead = null;
  }

  function queueSave(): void {
    const workspace = deps.currentWorkspace();
    const model = selection();
    if (!workspace || !model || workspace !== loadedWorkspace()) return;
    const level = thinking();
    const generation = workspaceGeneration;
    const invalidationsAt = saveInvalidations;
    setSavesInFlight((count) => count + 1);
    const current = () => generation === workspaceGeneration && invalidationsAt === saveInvalidations;
    saveChain = saveChain.then(async () => {
      try {
        if (!current()) return;
        const localAt = localChanges;
        let answer: { ok?: unknown; saved?: unknown; current?: unknown } | null;
        try {
          answer = await deps.defaults.save(workspace, model, level, revision);
        } catch {
          answer = null;
        }
        if (!current()) return;
        if (answer?.ok !== true || typeof answer.saved !== "boolean" || !isWorkspaceModelDefault(answer.current)) {
          invalidatePendingWork();
          setConfirmed(false);
          setError(SAVE_FAILED);
          return;
        }
        revision = answer.current.revision;
        setConfirmed(true);
        setError(null);
        if (!answer.saved) {
          // The daemon kept another window's choice: adopt it, and drop what was queued after.
          invalidatePendingWork();
          adopt(answer.current);
          applyPending(true);
        } else if (localChanges === localAt) {
          adopt(answer.current);
          applyPending(true);
        }
      } finally {
        if (generation === workspaceGeneration) {
          savesCompleted += 1;
          setSavesInFlight((count) => Math.max(0, count - 1));
        }
      }
    });
  }

  function selectHomeModel(providerId: string, modelId: string): void {
    localChanges += 1;
    setPending(null);
    const model = { providerId, modelId };
    setSelection(model);
    setThinking(pickThinkingLevel(thinking(), levelsOf(model), true));
    writeLocalCopy();
    queueSave();
    announce();
  }

  function selectHomeThinking(level: ThinkingLevel): void {
    localChanges += 1;
    setPending(null);
    setThinking(level);
    writeLocalCopy();
    queueSave();
    announce();
  }

  const homeSelectionReady = () =>
    deps.currentWorkspace() === loadedWorkspace() &&
    loadedWorkspace() !== null &&
    confirmed() &&
    savesInFlight() === 0 &&
    error() === null &&
    pending() === null &&
    inCatalog(selection());

  return {
    catalogStatus,
    providers,
    models,
    selection,
    thinking,
    loadedWorkspace,
    loadModelCatalog,
    loadWorkspaceDefault,
    selectHomeModel,
    selectHomeThinking,
    homeSelectionReady,
    homeSelectionError: error,
    homeThinkingOptions: () => thinkingOptionsFor(findModel(models(), selection())),
    /** Settles once every queued save has been answered. */
    whenSaved: () => saveChain,
  };
}

export type HomeSelection = ReturnType<typeof createHomeSelection>;

function sameModelOrBothNull(a: ModelRef | null, b: ModelRef | null): boolean {
  return a === b || sameModel(a, b);
}
