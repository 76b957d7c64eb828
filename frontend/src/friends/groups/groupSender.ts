// Sending to the open group: the draft with its mentions and picked targets, and files, which go
// device to device first (each route carrying the transport text) and are then listed in the
// group message with where each copy went. Nothing is posted when no copy got anywhere.
import { batch, createSignal } from "solid-js";
import { friendReception } from "../bridge";
import { friendFileRequest } from "../files/fileBridge";
import type { ComposedFile } from "../files/fileCompose";
import { isPlainRecord } from "../protocol";
import type { FriendDevice } from "../workspace/records";
import { buildAttachmentsText, buildTransportText, type GroupDelivery } from "./attachmentTexts";
import { accountsToLoad, groupFileRoutes, SELF_ROUTE, type FileRoute } from "./fileRoutes";
import { parseGroupMessage } from "./groupRecords";
import { groupsApi } from "./groupsApi";
import type { GroupsCore } from "./groupsController";
import { failureText, GROUP_TEXT, partlyDelivered } from "./groupTexts";
import { insertMention as insertIntoDraft, mentionsAndTargets, type MentionChoice } from "./mentions";

export interface GroupFiles {
  chosen(): readonly ComposedFile[];
  ready(): boolean;
  clear(): void;
}

export interface GroupSenderDeps {
  files: GroupFiles;
  localDeviceId(): string | null;
  devicesOf(accountId: string): readonly FriendDevice[];
  knowsDevices(accountId: string): boolean;
  loadDevices(accountId: string): Promise<void>;
}

interface Attachment {
  id: string;
  name?: string;
  kind?: string;
  mime?: string;
  size?: number;
  sha256?: string;
}

interface Delivered extends GroupDelivery {
  attachments: Attachment[];
}

const attachmentsOf = (answer: unknown): Attachment[] =>
  isPlainRecord(answer) && Array.isArray(answer.attachments)
    ? (answer.attachments.filter((item) => isPlainRecord(item) && typeof item.id === "string") as unknown as Attachment[])
    : [];

export function createGroupSender(core: GroupsCore, deps: GroupSenderDeps) {
  const [draft, setDraft] = createSignal("");
  const [sending, setSending] = createSignal(false);

  /** One copy of the files over one route; null when the route did not take them. */
  async function deliver(route: FileRoute, files: readonly ComposedFile[], transport: string): Promise<Delivered | null> {
    const key = `grp-att-${crypto.randomUUID()}`;
    const answer = await friendReception("send", {
      to: route.to,
      text: transport,
      idempotencyKey: key,
      sourceRef: key,
      sourceSessionId: null,
      workspaceId: null,
      fileOnly: true,
      files: files.flatMap((file) => (file.path ? [file.path] : [])),
      uploads: files.flatMap((file) => (file.uploadId ? [file.uploadId] : [])),
    }).catch(() => null);
    const requestId = isPlainRecord(answer) && typeof answer.requestId === "string" && answer.requestId !== "" ? answer.requestId : null;
    if (!requestId) return null;
    let attachments = attachmentsOf(answer);
    if (attachments.length < files.length) {
      const status = await friendFileRequest("files/status", { request: requestId, direction: "out" }).catch(() => null);
      if (attachmentsOf(status).length > attachments.length) attachments = attachmentsOf(status);
    }
    return { to: route.to, requestId, ids: attachments.map((item) => item.id), attachments };
  }

  /** Sends the files over every route, with the fallbacks; the deliveries and the failed count. */
  async function sendFiles(groupId: string, groupName: string, files: readonly ComposedFile[]) {
    const account = core.account() ?? "";
    const members = core.detail()?.members ?? [];
    await Promise.all(accountsToLoad(members, account, deps.knowsDevices).map((id) => deps.loadDevices(id).catch(() => undefined)));
    const routes = groupFileRoutes(members, account, deps.localDeviceId(), deps.devicesOf);
    const transport = buildTransportText(groupId, groupName, files.map((file) => file.name));
    const tried = new Set(routes.map((route) => route.to));
    const delivered: Delivered[] = [];
    let failed = 0;
    for (const route of routes) {
      let done = await deliver(route, files, transport);
      if (!done && route.kind === "device" && route.account && !tried.has(route.account)) {
        tried.add(route.account);
        done = await deliver({ to: route.account, kind: "person", account: route.account }, files, transport);
      }
      if (done) delivered.push(done);
      else failed += 1;
    }
    if (delivered.length === 0 && !tried.has(SELF_ROUTE.to)) {
      const done = await deliver(SELF_ROUTE, files, transport);
      if (done) delivered.push(done);
    }
    if (delivered.length === 0) throw new Error(GROUP_TEXT.noRoute);
    return { delivered, failed };
  }

  async function sendMessage(): Promise<boolean> {
    const detail = core.detail();
    const groupId = core.selectedGroupId();
    const files = deps.files.chosen();
    const text = draft();
    if (sending() || !detail || !groupId || detail.groupId !== groupId) return false;
    if (text.trim() === "" && files.length === 0) return false;
    if (files.length > 0 && !deps.files.ready()) return false;
    const at = core.epoch();
    setSending(true);
    core.setError(null);
    try {
      const { mentions, targetMemberIds } = mentionsAndTargets(text, detail.members, core.account(), core.targetIds());
      let body = text;
      if (files.length > 0) {
        const { delivered, failed } = await sendFiles(groupId, detail.group.name, files);
        if (!core.alive(at)) return false;
        const digests = delivered[0]!.attachments;
        body = buildAttachmentsText({
          text,
          files: files.map((file, index) => ({ name: file.name, kind: file.kind, mime: file.mime, size: file.size, sha256: digests[index]?.sha256 ?? "" })),
          deliveries: delivered.map(({ to, requestId, ids }) => ({ to, requestId, ids })),
        });
        if (failed > 0) core.showNotice(partlyDelivered(delivered.length, failed));
      }
      const answer = await groupsApi.post(groupId, { text: body, mentions, targetMemberIds });
      if (!core.alive(at)) return false;
      const posted = parseGroupMessage(answer);
      batch(() => {
        setDraft("");
        core.setTargetIds([]);
        deps.files.clear();
        if (posted && core.selectedGroupId() === groupId) {
          core.setMessages((all) => (all.some((message) => message.messageId === posted.messageId) ? all : [...all, posted]));
        }
      });
      if (core.selectedGroupId() === groupId) core.markRead(groupId, core.messages());
      void core.refreshList();
      return true;
    } catch (failure) {
      if (core.alive(at)) core.setError(failureText(failure, GROUP_TEXT.sendFailed));
      return false;
    } finally {
      if (core.alive(at)) setSending(false);
    }
  }

  /** Puts a picked mention into the draft at the caret and remembers its targets; the new caret. */
  function insertMention(caret: number, choice: MentionChoice): number {
    const detail = core.detail();
    const result = insertIntoDraft(draft(), caret, choice, detail?.members ?? [], core.account());
    batch(() => {
      setDraft(result.text);
      core.setTargetIds((ids) => [...new Set([...ids, ...result.targets])]);
    });
    return result.caret;
  }

  return {
    draft,
    setDraft,
    sending,
    sendMessage,
    insertMention,
    addTargetMember: (memberId: string) => core.setTargetIds((ids) => (ids.includes(memberId) ? ids : [...ids, memberId])),
  };
}
