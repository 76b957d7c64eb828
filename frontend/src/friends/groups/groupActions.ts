// The group actions beside loading: create and add, invitations, leaving, and the group and member
// settings. Each reports through the core's notice and error lines, with the daemon's message
// when there is one and the action's own Chinese text otherwise.
import { batch, createSignal } from "solid-js";
import { friendReception } from "../bridge";
import { isPlainRecord, validateExecutionCatalog, type ExecutionCatalog } from "../protocol";
import type { GroupInvitation, GroupMember, GroupSummary } from "./groupRecords";
import { groupsApi, type GroupExecutionPatch } from "./groupsApi";
import type { GroupsCore } from "./groupsController";
import { splitModel } from "./groupDisplay";
import { added, catalogSynced, created, failureText, GROUP_TEXT, memberSettingsSaved } from "./groupTexts";
import { newMemberEntry, type MemberCandidate } from "./memberCandidates";

export interface GroupForm {
  name: string;
  workspace: string;
  /** "provider/model", or a model id alone. */
  model: string;
  thinkingLevel: string;
}

export interface GroupActionDeps {
  /** Loads the workspace and model lists and every friend's devices before a dialog opens. */
  prepareDialog(): Promise<void>;
  /** The local device's id, for "self" routes. */
  localDeviceId(): string | null;
}

export type LeaveKind = "dissolve" | "delete" | "leave";

/** The confirmation before leaving: only the creator's delete dissolves the group. */
export function leaveConfirmation(kind: LeaveKind): { text: string; button: string } {
  if (kind === "dissolve") return { text: GROUP_TEXT.confirmDissolve, button: GROUP_TEXT.confirmDissolveButton };
  if (kind === "delete") return { text: GROUP_TEXT.confirmDelete, button: GROUP_TEXT.confirmDeleteButton };
  return { text: GROUP_TEXT.confirmLeave, button: GROUP_TEXT.confirmLeaveButton };
}

function executionPatch(form: Omit<GroupForm, "name">): GroupExecutionPatch {
  const { modelProvider, modelId } = splitModel(form.model);
  const patch: GroupExecutionPatch = {};
  if (form.workspace.trim() !== "") patch.workspace = form.workspace.trim();
  if (modelProvider !== "") patch.modelProvider = modelProvider;
  if (modelId !== "") patch.modelId = modelId;
  if (form.thinkingLevel !== "") patch.thinkingLevel = form.thinkingLevel;
  return patch;
}

/** The counts of an add or create answer's results. */
function inviteCounts(answer: unknown): { direct: number; pending: number } {
  const results = isPlainRecord(answer) && Array.isArray(answer.results) ? answer.results : [];
  const count = (status: string) => results.filter((item) => isPlainRecord(item) && item.inviteStatus === status).length;
  return { direct: count("direct"), pending: count("pending") };
}

export interface MemberCatalogState {
  memberId: string;
  catalog: ExecutionCatalog | null;
  loading: boolean;
  text: string;
}

export function createGroupActions(core: GroupsCore, deps: GroupActionDeps) {
  const [modalMode, setModalMode] = createSignal<"create" | "add" | null>(null);
  const [busy, setBusy] = createSignal(false);
  const [settingsTarget, setSettingsTarget] = createSignal<GroupSummary | null>(null);
  const [memberSettingsTarget, setMemberSettingsTarget] = createSignal<GroupMember | null>(null);
  const [memberCatalog, setMemberCatalog] = createSignal<MemberCatalogState | null>(null);
  let catalogLoad = 0;

  const fail = (failure: unknown, fallback: string, at: number) => {
    if (core.alive(at)) core.setError(failureText(failure, fallback));
  };

  async function openModal(mode: "create" | "add"): Promise<void> {
    setModalMode(mode);
    await deps.prepareDialog().catch(() => undefined);
  }

  async function submitCreateOrAdd(form: GroupForm, chosen: readonly MemberCandidate[]): Promise<boolean> {
    const mode = modalMode();
    const name = form.name.trim();
    if (mode === "create" && name === "") return core.setError(GROUP_TEXT.needName), false;
    if (mode === "add" && chosen.length === 0) return core.setError(GROUP_TEXT.needMember), false;
    const groupId = core.selectedGroupId();
    if (!mode || (mode === "add" && !groupId) || busy()) return false;
    const at = core.epoch();
    setBusy(true);
    core.setError(null);
    try {
      const members = chosen.map(newMemberEntry);
      if (mode === "create") {
        const answer = await groupsApi.create({ name, members, ...executionPatch(form) });
        if (!core.alive(at)) return false;
        const { direct, pending } = inviteCounts(answer);
        core.showNotice(created(name, direct, pending));
        setModalMode(null);
        await core.refreshList();
        const createdId = isPlainRecord(answer) && typeof answer.groupId === "string" ? answer.groupId : null;
        if (createdId && core.alive(at)) void core.selectGroup(createdId);
      } else {
        const answer = await groupsApi.addMembers(groupId!, members);
        if (!core.alive(at)) return false;
        const { direct, pending } = inviteCounts(answer);
        core.showNotice(added(direct, pending));
        setModalMode(null);
        await core.refreshSelected();
      }
      return true;
    } catch (failure) {
      fail(failure, GROUP_TEXT.actionFailed, at);
      return false;
    } finally {
      if (core.alive(at)) setBusy(false);
    }
  }

  async function respondInvite(invite: GroupInvitation, answer: "accept" | "decline"): Promise<void> {
    const at = core.epoch();
    try {
      const result = await groupsApi.answerInvite(invite.inviteId, answer);
      if (!core.alive(at)) return;
      core.showNotice(answer === "accept" ? GROUP_TEXT.inviteAccepted : GROUP_TEXT.inviteDeclined);
      await core.refreshList();
      const groupId = isPlainRecord(result) && typeof result.groupId === "string" ? result.groupId : null;
      if (answer === "accept" && groupId && core.alive(at)) void core.selectGroup(groupId);
    } catch (failure) {
      fail(failure, GROUP_TEXT.inviteFailed, at);
    }
  }

  /** Leaves a group; dissolving (the creator's delete) falls back to a plain leave when refused. */
  async function leaveGroupById(groupId: string, dissolve: boolean): Promise<void> {
    const at = core.epoch();
    try {
      let answer: unknown;
      try {
        answer = await groupsApi.leave(groupId, dissolve);
      } catch (failure) {
        if (!dissolve || !core.alive(at)) throw failure;
        answer = await groupsApi.leave(groupId, false);
      }
      if (!core.alive(at)) return;
      const dissolved = isPlainRecord(answer) && answer.dissolved === true;
      core.setGroups((all) => all.filter((group) => group.groupId !== groupId));
      if (core.selectedGroupId() === groupId) void core.selectGroup(null);
      core.showNotice(dissolved ? GROUP_TEXT.dissolved : dissolve ? GROUP_TEXT.deleted : GROUP_TEXT.left);
      await core.refreshList();
    } catch (failure) {
      fail(failure, dissolve ? GROUP_TEXT.deleteFailed : GROUP_TEXT.leaveFailed, at);
    }
  }

  /** Leaves or deletes the open group after the user confirms; `confirm` shows the dialog. */
  async function leaveCurrentGroup(kind: "delete" | "leave", confirm: (text: string, button: string) => Promise<boolean>): Promise<void> {
    const group = core.detail()?.group;
    if (!group) return;
    const dissolve = kind === "delete" && group.creatorId === core.account();
    const { text, button } = leaveConfirmation(dissolve ? "dissolve" : kind);
    if (!(await confirm(text, button))) return;
    await leaveGroupById(group.groupId, dissolve);
  }

  const isCreator = () => {
    const group = core.detail()?.group;
    return Boolean(group && group.creatorId === core.account());
  };
  const canEditMember = (member: GroupMember) => isCreator() || member.accountId === core.account();

  async function submitSettings(form: GroupForm): Promise<boolean> {
    const group = core.detail()?.group;
    if (!group || !isCreator()) return false;
    const name = form.name.trim();
    if (name === "") return core.setError(GROUP_TEXT.nameRequired), false;
    const at = core.epoch();
    const { modelProvider, modelId } = splitModel(form.model);
    try {
      await groupsApi.groupSettings(group.groupId, { name, workspace: form.workspace.trim(), modelProvider, modelId, thinkingLevel: form.thinkingLevel });
      if (!core.alive(at)) return false;
      core.showNotice(GROUP_TEXT.groupSettingsSaved);
      setSettingsTarget(null);
      await Promise.all([core.refreshSelected(), core.refreshList()]);
      return true;
    } catch (failure) {
      fail(failure, GROUP_TEXT.groupSettingsFailed, at);
      return false;
    }
  }

  /** Opens a member's settings and loads its device's catalog ("self" for this device). */
  async function openMemberSettings(member: GroupMember): Promise<void> {
    const load = ++catalogLoad;
    batch(() => {
      setMemberSettingsTarget(member);
      setMemberCatalog({ memberId: member.memberId, catalog: null, loading: true, text: "" });
    });
    const local = member.accountId === core.account() && member.deviceId !== "" && member.deviceId === deps.localDeviceId();
    const to = local ? "self" : `${member.accountId}/${member.deviceId}`;
    let catalog: ExecutionCatalog | null = null;
    if (member.deviceId !== "") {
      try {
        const answer = await friendReception("execution-catalog", { to });
        const found = isPlainRecord(answer) ? answer.catalog : undefined;
        validateExecutionCatalog(found);
        catalog = found;
      } catch {
        catalog = null;
      }
    }
    if (load !== catalogLoad) return;
    setMemberCatalog({
      memberId: member.memberId,
      catalog,
      loading: false,
      text: catalog ? catalogSynced(catalog.workspaces.length, catalog.models.length) : GROUP_TEXT.catalogMissing,
    });
  }

  function closeMemberSettings(): void {
    catalogLoad += 1;
    batch(() => {
      setMemberSettingsTarget(null);
      setMemberCatalog(null);
    });
  }

  async function submitMemberSettings(form: Omit<GroupForm, "name">): Promise<boolean> {
    const member = memberSettingsTarget();
    const groupId = core.selectedGroupId();
    if (!member || !groupId || !canEditMember(member)) return false;
    const at = core.epoch();
    const { modelProvider, modelId } = splitModel(form.model);
    try {
      await groupsApi.memberSettings(groupId, member.memberId, { workspace: form.workspace.trim(), modelProvider, modelId, thinkingLevel: form.thinkingLevel });
      if (!core.alive(at)) return false;
      core.showNotice(memberSettingsSaved(member.displayName));
      closeMemberSettings();
      await core.refreshSelected();
      return true;
    } catch (failure) {
      fail(failure, GROUP_TEXT.memberSettingsFailed, at);
      return false;
    }
  }

  return {
    modalMode,
    closeModal: () => setModalMode(null),
    busy,
    settingsTarget,
    openSettings: () => setSettingsTarget(core.detail()?.group ?? null),
    closeSettings: () => setSettingsTarget(null),
    memberSettingsTarget,
    memberCatalog,
    isCreator,
    canEditMember,
    openModal,
    submitCreateOrAdd,
    respondInvite,
    leaveGroupById,
    leaveCurrentGroup,
    submitSettings,
    openMemberSettings,
    closeMemberSettings,
    submitMemberSettings,
  };
}
