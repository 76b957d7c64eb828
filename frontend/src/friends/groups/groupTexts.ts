// The groups screen's own texts. The screen is Chinese only, so these are plain texts rather than
// keys of the friends dictionaries.
export const GROUP_TEXT = {
  listFailed: "群聊列表加载失败",
  detailFailed: "群聊详情加载失败",
  needName: "请输入群名称后才能创建",
  needMember: "请至少勾选 1 位成员",
  actionFailed: "操作失败",
  inviteAccepted: "已同意加入群聊",
  inviteDeclined: "已拒绝该群聊邀请",
  inviteFailed: "处理邀请失败",
  inviteFallbackName: "群聊邀请",
  dissolved: "已解散并删除群聊",
  deleted: "已删除群聊",
  left: "已退出群聊",
  deleteFailed: "删除群聊失败",
  leaveFailed: "退出群聊失败",
  confirmDissolve: "解散并删除后，该群聊将从群列表移除并终止群内全部成员会话，确认继续吗？",
  confirmDissolveButton: "解散并删除",
  confirmDelete: "删除后你将退出该群聊并从自己的群列表移除，确认继续吗？",
  confirmDeleteButton: "删除群聊",
  confirmLeave: "退出后你将不再收到该群消息（本人名下群成员也会同步退出），确认退出吗？",
  confirmLeaveButton: "退出群聊",
  nameRequired: "群名称不能为空",
  groupSettingsFailed: "保存群配置失败",
  groupSettingsSaved: "已更新群配置",
  memberReadOnly: "仅群主或该成员本人可修改此成员的工作区、模型与推理等级，当前为只读查看模式。",
  catalogMissing: "暂未拉取到远端设备目录，可直接输入该设备的工作区路径与模型",
  memberSettingsFailed: "保存成员配置失败",
  ungroupedModels: "设备可用模型",
  sendFailed: "发送群消息失败",
  noRoute: "群附件发送失败：未找到可用的直连或好友文件通道",
  localAgent: "本机 Agent",
  ownDeviceAgent: "我的设备 Agent",
} as const;

export const created = (name: string, direct: number, pending: number) =>
  pending > 0 ? `已创建群聊「${name}」：${direct} 位直接加入，${pending} 位已发出入群邀请` : `已创建群聊「${name}」`;
export const added = (direct: number, pending: number) => `已处理：${direct} 位直接加入，${pending} 位已发送入群邀请`;
export const catalogSynced = (workspaces: number, models: number) => `已同步设备目录（${workspaces} 个工作区，${models} 个模型）`;
export const memberSettingsSaved = (name: string) => `已更新成员「${name}」的工作区与模型配置`;
export const partlyDelivered = (delivered: number, failed: number) => `附件已发往群聊（${delivered} 个通道已投递，${failed} 个成员暂未直连）`;
export const allRead = (read: number, total: number) => `全部已读 (${read}/${total})`;
export const someRead = (read: number, total: number) => `${read}/${total} 已读，点击查看详情`;

/** Reasoning choices of the settings dialogs, the empty value following the default. */
export const REASONING_CHOICES: ReadonlyArray<readonly [string, string]> = [
  ["", "跟随默认"],
  ["off", "关闭 (off)"],
  ["low", "低 (low)"],
  ["medium", "中 (medium)"],
  ["high", "高 (high)"],
  ["max", "最高 (max)"],
];

/** The label of a member type: agents, device agents, and people. */
export function memberTypeLabel(memberType: string): string {
  if (memberType === "agent") return "AI Agent";
  if (memberType === "device") return "设备 Agent";
  return "用户";
}

/** A failure's own message when it has one, else the fallback text. */
export function failureText(failure: unknown, fallback: string): string {
  const message = failure instanceof Error ? failure.message : "";
  return message.trim() !== "" ? message : fallback;
}
