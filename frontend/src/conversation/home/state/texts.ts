// The home state's own sentences, in both languages (shown as they stand).
import type { Language } from "../../../foundation/i18n/language";

const TEXTS = {
  catalogUnavailable: { zh: "入门任务配置暂时不可用，请重试。", en: "The starter task configuration is unavailable. Please retry." },
  accountUnconfirmed: { zh: "暂时无法确认登录账号，请重试。", en: "Unable to confirm your signed-in account. Please retry." },
  accountUnreadable: { zh: "暂时无法读取账号信息，请重试。", en: "Account information could not be read. Please retry." },
  storageFailed: { zh: "进度暂时只保存在本次使用中，请检查本机存储。", en: "Progress is kept only for this session for now. Please check local storage." },
} as const;

export type HomeStateText = keyof typeof TEXTS;

export const homeStateText = (key: HomeStateText, language: Language) => TEXTS[key][language];

/** Whether a message is one of the storage texts (it clears once a save works again). */
export const isStorageText = (message: string | null) =>
  message === TEXTS.storageFailed.zh || message === TEXTS.storageFailed.en;
