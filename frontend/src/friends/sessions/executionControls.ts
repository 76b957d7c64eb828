// The execution controls of a device thread whose device runs agent sessions: the device's
// catalog (workspaces, models, reasoning levels), the user's choice from it, the session list and
// the chosen session, the thread narrowed to that session, and what a send carries. Part of the
// controller; it serves the sender as its execution provider.
//
// Catalog loads are counted: only the answer to the latest request for the same target and
// account is kept, so a slow answer for another device never replaces the current one.
import { batch, createEffect, createMemo, createSignal, on, untrack } from "solid-js";
import { friendReception } from "../bridge";
import { newConversationTarget, type PendingRow, type ReceptionTarget } from "../pending";
import {
  emptyExecutionSelection,
  isPlainRecord,
  validateExecutionCatalog,
  validateExecutionSelection,
  type ExecutionCatalog,
  type ExecutionModel,
  type ExecutionSelection,
} from "../protocol";
import { friendErrorTextKey, type FriendTextKey } from "../texts";
import type { SendExecution } from "../workspace/sender";
import { parseDeviceConversation, type FriendDevice, type FriendMessage } from "../workspace/records";
import { friendsUi, setFriendsUi } from "../workspace/uiState";
import { contextUsage } from "./contextUsage";
import {
  bindNewSession,
  deriveDeviceSessions,
  filterBySession,
  isPendingSession,
  NEW_MARK,
  pinnedFirst,
  sessionKey,
  type DeviceSession,
  type NewSessionSend,
} from "./deviceSessions";

const AGENT_SESSION = "agent.session";
/** The provider id the picker files models without a group under. */
export const FRIEND_MODELS_PROVIDER = "friend-models";

export interface ExecutionDeps {
  alive(at: number): boolean;
  epoch(): number;
  account(): string | null;
  ready(): boolean;
  deviceOf(conversation: string): FriendDevice | undefined;
  messages(): readonly FriendMessage[];
  historyLoaded(): boolean;
  pendingRows(): readonly PendingRow[];
  select(conversation: string): void;
  savePreferences(): void;
  showNotice(key: FriendTextKey): void;
  untitled(): string;
}

export interface CatalogState {
  targetKey: string;
  catalog: ExecutionCatalog | null;
  revision: string | null;
  loading: boolean;
  error: FriendTextKey | null;
}

/** The target key of a device conversation: owner account "/" device id. */
export function targetKeyOf(conversation: string | null): string | null {
  const device = conversation ? parseDeviceConversation(conversation) : null;
  return device ? `${device.owner}/${device.deviceId}` : null;
}

/** The catalog's models as the model picker's groups: one connected provider per group. */
export function modelGroups(catalog: ExecutionCatalog | null, modelLabel: string) {
  const providers = new Map<string, { id: string; name: string; connected: true }>();
  const models = (catalog?.models ?? []).map((model) => {
    const providerId = model.group?.id ?? FRIEND_MODELS_PROVIDER;
    if (!providers.has(providerId)) providers.set(providerId, { id: providerId, name: model.group?.name ?? modelLabel, connected: true });
    return {
      providerId,
      modelId: model.id,
      label: model.name,
      capabilities: { vision: model.vision, reasoningLevels: model.reasoningLevels.filter((level) => level !== "off") },
      capabilitySource: "catalog",
    };
  });
  return { models, providers: [...providers.values()] };
}

/** The reasoning levels offered with the chosen model (the catalog's default model when none). */
export function levelsFor(catalog: ExecutionCatalog | null, modelRef: string | null): readonly string[] {
  const id = modelRef ?? catalog?.defaults.modelRef ?? null;
  const model: ExecutionModel | undefined = catalog?.models.find((m) => m.id === id);
  return model?.reasoningLevels ?? [];
}

/** The selection after `field` became `value`, and whether the reasoning level had to go. */
export function chooseIn(
  current: ExecutionSelection,
  catalog: ExecutionCatalog | null,
  revision: string | null,
  field: "workspaceId" | "modelRef" | "thinkingLevel",
  value: string,
): { selection: ExecutionSelection; levelReset: boolean } {
  const next = { ...current, [field]: value === "" ? null : value, catalogRevision: revision } as ExecutionSelection;
  let levelReset = false;
  if (field === "modelRef" && next.thinkingLevel !== null && !levelsFor(catalog, next.modelRef).includes(next.thinkingLevel)) {
    next.thinkingLevel = null;
    levelReset = true;
  }
  if (next.workspaceId === null && next.modelRef === null && next.thinkingLevel === null) next.catalogRevision = null;
  validateExecutionSelection(next);
  return { selection: next, levelReset };
}

export function createExecutionControls(deps: ExecutionDeps) {
  const [catalogState, setCatalogState] = createSignal<CatalogState | null>(null);
  const [levelResetNotice, setLevelResetNotice] = createSignal(false);
  // Pending-new bookkeeping of this page, forgotten on an account switch.
  const [newSends, setNewSends] = createSignal<Record<string, string[]>>({});
  const sendTargets = new Map<string, string>();
  const sendWorkspaces = new Map<string, string | null>();
  const sessionLists = new Map<string, DeviceSession[]>();
  let catalogRequests = 0;

  const selectedConversation = () => (friendsUi.selected && !friendsUi.me ? friendsUi.selected : null);
  const takesSessions = (conversation: string | null) =>
    Boolean(conversation && deps.deviceOf(conversation)?.reception?.capability === AGENT_SESSION);
  /** The open device thread runs agent sessions and the controls may act. */
  const active = () => deps.ready() && takesSessions(selectedConversation());
  const targetKey = () => (active() ? targetKeyOf(selectedConversation()) : null);

  const selectionOf = (key: string | null): ExecutionSelection => {
    const stored = key ? friendsUi.execution[key] : undefined;
    return isPlainRecord(stored) ? (stored as unknown as ExecutionSelection) : { ...emptyExecutionSelection };
  };
  const choiceOf = (key: string) => ({ sessionId: friendsUi.targetSessions[key] ?? null, explicitNew: Boolean(friendsUi.explicitNewSessions[key]) });
  const catalogFor = (key: string | null) => {
    const state = catalogState();
    return state && key && state.targetKey === key ? state : null;
  };

  // ---- catalog ----
  async function loadCatalog(refresh = false): Promise<void> {
    const key = targetKey();
    if (!key) return;
    const at = deps.epoch();
    const request = ++catalogRequests;
    const current = () => deps.alive(at) && request === catalogRequests && targetKey() === key;
    setCatalogState((state) => ({ targetKey: key, catalog: state?.targetKey === key ? state.catalog : null, revision: state?.targetKey === key ? state.revision : null, loading: true, error: null }));
    try {
      const answer = await friendReception("execution-catalog", refresh ? { to: key, refresh: true } : { to: key });
      if (!current()) return;
      const catalog = isPlainRecord(answer) ? answer.catalog : undefined;
      validateExecutionCatalog(catalog);
      const revision = isPlainRecord(answer) && typeof answer.revision === "string" ? answer.revision : null;
      setCatalogState({ targetKey: key, catalog, revision, loading: false, error: null });
    } catch (failure) {
      if (current()) setCatalogState({ targetKey: key, catalog: null, revision: null, loading: false, error: friendErrorTextKey(failure) });
    }
  }

  // Switching targets clears the catalog and loads again.
  createEffect(
    on(targetKey, (key) => {
      catalogRequests += 1;
      setCatalogState(null);
      setLevelResetNotice(false);
      if (key) void untrack(() => loadCatalog());
    }),
  );

  // ---- choices ----
  function choose(field: "workspaceId" | "modelRef" | "thinkingLevel", value: string): void {
    const key = targetKey();
    if (!key) return;
    const state = catalogFor(key);
    const { selection, levelReset } = chooseIn(selectionOf(key), state?.catalog ?? null, state?.revision ?? null, field, value);
    setFriendsUi("execution", key, selection);
    if (field === "modelRef") setLevelResetNotice(levelReset);
  }

  function setChoice(key: string, sessionId: string | null, explicitNew: boolean): void {
    batch(() => {
      setFriendsUi("targetSessions", key, sessionId);
      setFriendsUi("explicitNewSessions", key, explicitNew);
    });
  }

  function chooseSession(id: string): void {
    const key = targetKey();
    if (!key) return;
    if (id === "") {
      setChoice(key, null, true);
      setNewSends((all) => ({ ...all, [key]: [] }));
    } else setChoice(key, id, false);
  }

  // ---- sessions ----
  const newSendsOf = (key: string, conversation: string): NewSessionSend[] => {
    const ids = new Set(newSends()[key] ?? []);
    return deps
      .pendingRows()
      .filter((row) => row.conversation === conversation && ids.has(row.id))
      .map((row) => ({ id: row.id, text: row.text, createdAt: row.createdAt, workspaceId: sendWorkspaces.get(row.id) ?? null }));
  };

  const sessions = createMemo<DeviceSession[]>(() => {
    const conversation = selectedConversation();
    const key = targetKey();
    const device = conversation ? parseDeviceConversation(conversation) : null;
    if (!key || !device || !conversation) return [];
    const derived = deriveDeviceSessions({
      messages: deps.messages(),
      peerAccount: device.owner,
      deviceId: device.deviceId,
      defaultWorkspaceId: catalogFor(key)?.catalog?.defaults.workspaceId ?? null,
      hidden: friendsUi.hiddenSessions,
      targetKey: key,
      newSends: newSendsOf(key, conversation),
      untitled: deps.untitled(),
    });
    const listed = pinnedFirst(derived, friendsUi.pinnedSessions, key);
    sessionLists.set(conversation, listed);
    return listed;
  });

  // The four binding rules, on every change of the sessions, the messages or the choice.
  createEffect(() => {
    const key = targetKey();
    if (!key) return;
    const list = sessions();
    const messages = deps.messages();
    const choice = choiceOf(key);
    const pendingIds = new Set(newSends()[key] ?? []);
    const loaded = deps.historyLoaded();
    untrack(() => {
      const bound = bindNewSession({ sessions: list, messages, choice, newSendIds: pendingIds, sendTargets, historyLoaded: loaded });
      if (bound.sessionId !== choice.sessionId || bound.explicitNew !== choice.explicitNew) setChoice(key, bound.sessionId, bound.explicitNew);
      if (bound.settled.length) setNewSends((all) => ({ ...all, [key]: (all[key] ?? []).filter((id) => !bound.settled.includes(id)) }));
    });
  });

  const visibleMessages = createMemo<readonly FriendMessage[]>(() => {
    const key = targetKey();
    if (!key) return deps.messages();
    return filterBySession(deps.messages(), choiceOf(key), new Set(newSends()[key] ?? []), friendsUi.hiddenSessions, key);
  });

  // ---- what a send carries ----
  function captureTarget(conversation: string): ReceptionTarget {
    const key = targetKeyOf(conversation);
    const selection = selectionOf(key);
    if (!key) return newConversationTarget(selection.workspaceId);
    const { sessionId } = choiceOf(key);
    if (!sessionId) return newConversationTarget(selection.workspaceId);
    const listed = (sessionLists.get(conversation) ?? []).find((s) => s.sessionId === sessionId);
    if (!listed) {
      setChoice(key, null, true);
      return newConversationTarget(selection.workspaceId);
    }
    if (isPendingSession(sessionId)) return newConversationTarget(listed.workspaceId ?? selection.workspaceId);
    const workspaceId = listed.workspaceId ?? catalogFor(key)?.catalog?.defaults.workspaceId ?? selection.workspaceId;
    if (!workspaceId) return newConversationTarget(null);
    return { conversationKind: "agent", mode: "continue", workspaceId, sessionId, onMissing: "new" };
  }

  /** Continuing a confirmed session keeps its settings: the empty selection; else a checked copy. */
  function capture(conversation: string): { target: ReceptionTarget; selection: Record<string, unknown> | null } {
    const target = captureTarget(conversation);
    if (target.mode === "continue") return { target, selection: { ...emptyExecutionSelection } };
    const selection = { ...selectionOf(targetKeyOf(conversation)) };
    validateExecutionSelection(selection);
    return { target, selection: selection as unknown as Record<string, unknown> };
  }

  /** For an agent's message: only model and level, nothing when neither is chosen or a session continues. */
  function captureForAgentMessage(conversation: string): ExecutionSelection | null {
    const key = targetKeyOf(conversation);
    if (!key) return null;
    const { sessionId } = choiceOf(key);
    if (sessionId && !isPendingSession(sessionId)) return null;
    const { modelRef, thinkingLevel, catalogRevision } = selectionOf(key);
    if (modelRef === null && thinkingLevel === null) return null;
    const selection = { catalogRevision, workspaceId: null, modelRef, thinkingLevel };
    validateExecutionSelection(selection);
    return selection;
  }

  const provider: SendExecution = {
    capture,
    noteSend(conversation, sendId, target) {
      const key = targetKeyOf(conversation);
      if (!key) return;
      if (target.mode === "new") {
        sendTargets.set(sendId, NEW_MARK);
        sendWorkspaces.set(sendId, target.workspaceId);
        setNewSends((all) => ({ ...all, [key]: [...(all[key] ?? []), sendId] }));
      } else if (target.sessionId) sendTargets.set(sendId, target.sessionId);
    },
  };

  // ---- cleaning and pinning (hiding only: nothing is deleted on the device) ----
  function hide(key: string, ids: readonly string[]): void {
    const hidden = { ...friendsUi.hiddenSessions };
    const pinned = { ...friendsUi.pinnedSessions };
    for (const id of ids) {
      hidden[sessionKey(key, id)] = true;
      delete pinned[sessionKey(key, id)];
    }
    batch(() => {
      setFriendsUi("hiddenSessions", () => hidden);
      setFriendsUi("pinnedSessions", () => pinned);
    });
    deps.savePreferences();
  }

  function cleanSession(conversation: string, sessionId: string): void {
    const key = targetKeyOf(conversation);
    if (!key) return;
    hide(key, [sessionId]);
    if (choiceOf(key).sessionId === sessionId) setChoice(key, null, true);
    deps.showNotice("cleanSessionDone");
  }

  function cleanDeviceSessions(conversation: string): void {
    const key = targetKeyOf(conversation);
    if (!key) return;
    hide(key, (sessionLists.get(conversation) ?? []).map((s) => s.sessionId));
    setChoice(key, null, true);
    deps.showNotice("cleanDeviceSessionsDone");
  }

  function togglePinSession(conversation: string, sessionId: string): void {
    const key = targetKeyOf(conversation);
    if (!key) return;
    const pinned = { ...friendsUi.pinnedSessions };
    const id = sessionKey(key, sessionId);
    if (pinned[id]) delete pinned[id];
    else pinned[id] = true;
    setFriendsUi("pinnedSessions", () => pinned);
    deps.savePreferences();
  }

  return {
    provider,
    active,
    targetKey,
    catalog: () => catalogFor(targetKey()),
    selection: () => selectionOf(targetKey()),
    levelResetNotice,
    sessions,
    sessionsOf: (conversation: string) => sessionLists.get(conversation) ?? [],
    chosenSession: () => {
      const key = targetKey();
      return key ? choiceOf(key).sessionId : null;
    },
    explicitNew: () => {
      const key = targetKey();
      return key ? choiceOf(key).explicitNew : false;
    },
    takesSessions,
    visibleMessages,
    contextUsage: createMemo(() => contextUsage(visibleMessages())),
    loadCatalog,
    choose,
    capture,
    captureTarget,
    captureForAgentMessage,
    chooseSession,
    bindSession(id: string, target: ReceptionTarget) {
      const key = targetKey();
      if (key) setChoice(key, id, false);
      if (target.workspaceId) sendWorkspaces.set(id, target.workspaceId);
    },
    startNewSession() {
      chooseSession("");
    },
    selectDeviceSession(conversation: string, sessionId: string) {
      if (friendsUi.selected !== conversation || friendsUi.me) deps.select(conversation);
      const key = targetKeyOf(conversation);
      if (!key) return;
      if (sessionId === "") setNewSends((all) => ({ ...all, [key]: [] }));
      setChoice(key, sessionId || null, sessionId === "");
    },
    cleanSession,
    cleanDeviceSessions,
    togglePinSession,
    isSessionPinned: (conversation: string, sessionId: string) => {
      const key = targetKeyOf(conversation);
      return Boolean(key && friendsUi.pinnedSessions[sessionKey(key, sessionId)]);
    },
    /** An account switch: the page's pending-new bookkeeping and the catalog go. */
    reset(): void {
      catalogRequests += 1;
      sendTargets.clear();
      sendWorkspaces.clear();
      sessionLists.clear();
      batch(() => {
        setNewSends({});
        setCatalogState(null);
        setLevelResetNotice(false);
      });
    },
  };
}

export type ExecutionControls = ReturnType<typeof createExecutionControls>;
