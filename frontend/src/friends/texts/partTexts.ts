// The texts of the device-session controls, the AI reception section and the human check: small
// tables of their own beside the workspace texts, picked by the same language rule.
import { fillPlaceholders, type TranslateValues } from "../../foundation/i18n/placeholders";

type Table = Readonly<Record<string, readonly [string, string]>>;

export const executionTexts = {
  session: ["目标会话", "Target session"],
  newSession: ["新建会话", "New session"],
  continue: ["继续", "Continue"],
  keepSettings: ["沿用当前会话配置", "Using session settings"],
  workspace: ["工作区", "Workspace"],
  auto: ["默认工作区", "Default workspace"],
  model: ["模型", "Model"],
  defaultModel: ["默认模型", "Default model"],
  thinking: ["推理", "Reasoning"],
  defaultThinking: ["默认推理", "Default"],
  unavailable: ["已不可用", "Unavailable"],
  reset: ["该模型不支持之前的推理等级，已恢复为模型默认", "Previous reasoning level is unsupported; using the model default"],
  loading: ["正在获取对方配置", "Loading recipient settings"],
  refresh: ["刷新对方配置", "Refresh recipient settings"],
  activeSession: ["当前会话", "Active session"],
  messages: ["消息数", "Messages"],
  chars: ["字符数", "Characters"],
  estTokens: ["估算上下文", "Est. context"],
} as const satisfies Table;

export const receptionTexts = {
  title: ["AI 接待", "AI reception"],
  hint: [
    "系统提示词用于 Agent 判断和处理来信。本人设备直接可用，好友需手动共享。",
    "System instructions guide the Agent’s handling of incoming messages. Your own devices need no sharing; friends need manual access.",
  ],
  policy: ["接待提示词", "Reception instructions"],
  save: ["保存", "Save"],
  saved: ["已保存", "Saved"],
  failed: ["暂时无法完成，请重试", "Unable to complete. Retry"],
  resetDefault: ["恢复默认", "Reset default"],
  tooLong: ["内容超过 6000 字节上限", "Exceeds 6000-byte limit"],
} as const satisfies Table;

export const humanCheckTexts = {
  title: ["安全验证", "Security check"],
  instruction: ["拖动滑块使方块对齐缺口，再点击确认", "Drag the slider to align the piece, then confirm"],
  close: ["关闭", "Close"],
  cancel: ["取消", "Cancel"],
  unavailable: ["验证暂不可用，请稍后刷新", "Verification unavailable. Retry shortly."],
  loading: ["正在加载验证拼图…", "Loading puzzle…"],
  empty: ["点击下方刷新重试", "Click refresh to retry"],
  confirm: ["确认验证", "Confirm"],
  failed: ["验证未通过或已过期，请刷新重试", "Verification failed or expired. Refresh and retry."],
  refresh: ["换一张", "Refresh"],
  verifying: ["正在验证…", "Verifying…"],
  ready: ["对齐后点击「确认验证」", "Align the piece, then confirm"],
  slider: ["滑块", "Slider"],
} as const satisfies Table;

/** The text of `key` in `table` for the interface language ("zh…" Chinese, else English). */
export function partText<T extends Table>(table: T, language: string, key: keyof T & string, values?: TranslateValues): string {
  return fillPlaceholders(table[key]![language.startsWith("zh") ? 0 : 1], values);
}
