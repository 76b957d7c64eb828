// Which form an error card takes, and the provider notice texts: a platform (Zuvi AI) problem
// reads differently from a third-party key or limit, and an unknown provider says so.
import { isRecord } from "../session/engineEvent";

export interface EngineError {
  code?: unknown;
  message?: unknown;
  tovuErrorType?: unknown;
  providerId?: unknown;
  messageId?: unknown;
  retryable?: unknown;
}

export type ErrorForm = "credits" | "provider" | "auto" | "other";

export const AUTO_RETRY_KINDS = ["rate_limited", "stream_interrupted", "provider_unavailable"] as const;
export type AutoRetryKind = (typeof AUTO_RETRY_KINDS)[number];

const nonEmpty = (value: unknown): string => (typeof value === "string" ? value : "");

export const errorOfMarker = (marker: Record<string, unknown> | undefined): EngineError => (isRecord(marker?.error) ? marker.error : {});

/** Credits trouble reported with a message but without its provider cannot be blamed on credits. */
const creditsOfUnknownProvider = (error: EngineError) => nonEmpty(error.messageId) !== "" && nonEmpty(error.providerId) === "";

export function errorForm(error: EngineError): ErrorForm {
  const type = nonEmpty(error.tovuErrorType);
  const credits = type === "credits_required" || error.code === "credits_required";
  if (credits && !creditsOfUnknownProvider(error)) return "credits";
  if (type === "provider_quota" || type === "provider_auth" || (credits && creditsOfUnknownProvider(error))) return "provider";
  if ((AUTO_RETRY_KINDS as readonly string[]).includes(autoKind(error))) return "auto";
  return "other";
}

/** The automatic-retry kind an error names (its engine type, else its code). */
export const autoKind = (error: EngineError): string => nonEmpty(error.tovuErrorType) || nonEmpty(error.code);

type Source = "platform" | "external" | "unknown";
type NoticeKind = "provider_auth" | "credits_required" | "other";

export interface ProviderNotice {
  title: string;
  body: string;
}

const UNKNOWN_BODY = {
  zh: "无法确认失败的提供商，请重试并查看原始报文。",
  en: "The failed provider is unknown. Retry and check the original error below.",
};

const NOTICES: Record<Source, Partial<Record<NoticeKind, { zh: ProviderNotice; en: ProviderNotice }>>> = {
  platform: {
    provider_auth: {
      zh: { title: "Zuvi AI 凭证失效", body: "请重试；如果持续失败，请重新登录 Zuvi。" },
      en: { title: "Zuvi AI credentials expired", body: "Retry the request. If it keeps failing, sign in to Zuvi again." },
    },
    other: {
      zh: { title: "Zuvi AI 用量受限", body: "平台模型用量受限，请等待恢复后重试。" },
      en: { title: "Zuvi AI usage limit", body: "Retry after the platform usage limit resets." },
    },
  },
  external: {
    provider_auth: {
      zh: { title: "第三方模型密钥失效", body: "请在「设置 → 提供商」检查该提供商的密钥。" },
      en: { title: "Third-party key rejected", body: "Check this provider’s key under Settings → Providers." },
    },
    other: {
      zh: { title: "第三方模型用量限制", body: "这是第三方提供商的上游用量限制，与 Zuvi AI 额度无关。已配置账号池时可切换池内账号；也可等用量恢复后重试。" },
      en: { title: "Third-party usage limit", body: "This provider hit its upstream usage limit. Retry once its usage resets." },
    },
  },
  unknown: {
    credits_required: { zh: { title: "模型请求失败", body: UNKNOWN_BODY.zh }, en: { title: "Model request failed", body: UNKNOWN_BODY.en } },
    provider_auth: { zh: { title: "模型认证失败", body: UNKNOWN_BODY.zh }, en: { title: "Model authentication failed", body: UNKNOWN_BODY.en } },
    other: { zh: { title: "模型用量受限", body: UNKNOWN_BODY.zh }, en: { title: "Model usage limit", body: UNKNOWN_BODY.en } },
  },
};

export const PLATFORM_PROVIDER = "vuzadi";

export function providerNotice(error: EngineError, language: string): ProviderNotice {
  const provider = nonEmpty(error.providerId);
  const source: Source = provider === PLATFORM_PROVIDER ? "platform" : provider ? "external" : "unknown";
  const type = nonEmpty(error.tovuErrorType) || nonEmpty(error.code);
  const kind: NoticeKind = type === "provider_auth" ? "provider_auth" : type === "credits_required" && source === "unknown" ? "credits_required" : "other";
  const texts = NOTICES[source][kind] ?? NOTICES[source].other!;
  return language === "en" ? texts.en : texts.zh;
}
