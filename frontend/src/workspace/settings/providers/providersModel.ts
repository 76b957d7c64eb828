// The rules of the account and providers section that do not need the page: sign-in kinds,
// the recommended order, the models table's groups, context sizes, and the checks of the
// API key and custom provider forms.

export interface ProviderAuth {
  oauthSupported?: boolean;
  apiKeySupported?: boolean;
  apiKeyConfigured?: boolean;
}

export interface Provider {
  id: string;
  name: string;
  kind: "vuzadi" | "builtin" | "custom" | string;
  connected?: boolean;
  authType?: string;
  auth?: ProviderAuth;
  models?: unknown[];
}

export interface Model {
  providerId: string;
  modelId: string;
  label?: string;
  capabilitySource?: string;
  capabilities?: { vision?: boolean; reasoningLevels?: string[]; contextLimit?: number };
  maxContextWindow?: number;
  thinkingUnverified?: boolean;
}

export type SignInKind = "oauth" | "apiKey";

/** The sign-in kinds a provider offers: from `auth`, else by its `authType`. */
export function supportedSignInKinds(provider: Provider): SignInKind[] {
  if (!provider.auth) return [provider.authType === "oauth" ? "oauth" : "apiKey"];
  const kinds: SignInKind[] = [];
  if (provider.auth.oauthSupported) kinds.push("oauth");
  if (provider.auth.apiKeySupported) kinds.push("apiKey");
  return kinds;
}

/** The kind that serves now, if any: a configured key wins over an OAuth connection. */
export function activeSignInKind(provider: Provider): SignInKind | null {
  if (provider.auth?.apiKeyConfigured) return "apiKey";
  if (provider.connected && provider.authType === "oauth") return "oauth";
  return null;
}

export const RECOMMENDED_PROVIDER_IDS = [
  "kimi-code",
  "deepseek",
  "alibaba-coding-plan",
  "alibaba-token-plan",
  "anthropic",
  "openai-codex",
] as const;

/** The built-in providers split into the recommended ones (in their fixed order) and the others by id. */
export function splitBuiltinProviders(providers: readonly Provider[]): { recommended: Provider[]; others: Provider[] } {
  const builtin = providers.filter((p) => p.kind === "builtin");
  const byId = new Map(builtin.map((p) => [p.id.toLowerCase(), p]));
  const recommended = RECOMMENDED_PROVIDER_IDS.flatMap((id) => byId.get(id) ?? []);
  const taken = new Set(recommended);
  const others = builtin.filter((p) => !taken.has(p)).sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  return { recommended, others };
}

/** Whether a provider of the "more providers" list matches a search text. */
export function providerMatchesSearch(provider: Provider, query: string): boolean {
  const needle = query.trim().toLowerCase();
  return !needle || `${provider.name} ${provider.id}`.toLowerCase().includes(needle);
}

export interface ModelGroup {
  provider: Provider;
  models: Model[];
}

/** One group per connected provider: the cloud provider, custom ones, recommended, then the others. */
export function modelTableGroups(providers: readonly Provider[], models: readonly Model[]): ModelGroup[] {
  const { recommended, others } = splitBuiltinProviders(providers);
  const ordered = [
    ...providers.filter((p) => p.kind === "vuzadi"),
    ...providers.filter((p) => p.kind === "custom"),
    ...recommended,
    ...others,
  ];
  return ordered
    .filter((p) => p.connected)
    .map((provider) => ({ provider, models: models.filter((m) => m.providerId === provider.id) }));
}

/** "128k", "1M", "1.5k", "999"; "-" for anything that is not a positive number. */
export function formatContextSize(n: unknown): string {
  if (typeof n !== "number" || !Number.isFinite(n) || n <= 0) return "-";
  if (n >= 1_000_000) return `${Math.round(n / 100_000) / 10}M`;
  if (n >= 1_000) return `${Math.round(n / 100) / 10}k`;
  return String(n);
}

export const modelKey = (model: Model): string => `${model.providerId}/${model.modelId}`;

/**
 * The new list with every record equal (as JSON) to one of the previous list kept as that same
 * object, so rows keyed by identity do not re-render; `changed` says whether anything differs.
 */
export function keepUnchanged<T>(previous: readonly T[], next: readonly T[], key: (item: T) => string): { list: T[]; changed: boolean } {
  const old = new Map(previous.map((item) => [key(item), item]));
  let changed = previous.length !== next.length;
  const list = next.map((item, index) => {
    const before = old.get(key(item));
    if (before !== undefined && JSON.stringify(before) === JSON.stringify(item)) {
      if (previous[index] !== before) changed = true;
      return before;
    }
    changed = true;
    return item;
  });
  return { list, changed };
}

/** The key of the add form, trimmed, or null when it is empty, spans lines or looks like a variable or command. */
export function acceptableApiKey(text: string): string | null {
  const key = text.trim();
  if (!key || /[\r\n]/.test(key) || key.startsWith("$") || key.startsWith("!")) return null;
  return key;
}

/** The body of `addApiKey`: the label only when one is given. */
export function apiKeyRequest(label: string, key: string): { label?: string; key: string } {
  const trimmed = label.trim();
  return trimmed ? { label: trimmed, key } : { key };
}

export const CUSTOM_API_TYPES = ["openai-completions", "anthropic-messages", "google-generative-ai"] as const;
export type CustomApiType = (typeof CUSTOM_API_TYPES)[number];

export const CUSTOM_API_LABELS: Record<CustomApiType, string> = {
  "openai-completions": "OpenAI",
  "anthropic-messages": "Claude",
  "google-generative-ai": "Gemini",
};

/** The vendor's public API base, shown as the Base URL placeholder. */
export const CUSTOM_BASE_URL_PLACEHOLDERS: Record<CustomApiType, string> = {
  "openai-completions": "https://api.openai.com/v1",
  "anthropic-messages": "https://api.anthropic.com/v1",
  "google-generative-ai": "https://generativelanguage.googleapis.com/v1beta",
};

const KIMI_API_HOSTS = ["api.moonshot.cn", "api.moonshot.ai"];
/** Kimi's official API speaks its own dialect: the form warns when the Base URL points there. */
export const isKimiOfficialUrl = (baseUrl: string): boolean => KIMI_API_HOSTS.some((host) => baseUrl.toLowerCase().includes(host));

export interface CustomProviderForm {
  api: CustomApiType;
  name: string;
  baseUrl: string;
  apiKey: string;
}

export const EMPTY_CUSTOM_PROVIDER_FORM: CustomProviderForm = { api: "openai-completions", name: "default", baseUrl: "", apiKey: "" };

/** The body of `addCustomProvider`, or null when the URL is not http(s) or the key is empty. */
export function customProviderRequest(form: CustomProviderForm): CustomProviderForm | null {
  const baseUrl = form.baseUrl.trim();
  const apiKey = form.apiKey.trim();
  if (!/^https?:\/\//.test(baseUrl) || !apiKey) return null;
  return { name: form.name.trim() || "default", baseUrl, apiKey, api: form.api };
}

/** A verification address the system opener may receive: only an http or https URL. */
export function openableUrl(text: unknown): string | null {
  if (typeof text !== "string") return null;
  try {
    const url = new URL(text);
    return url.protocol === "http:" || url.protocol === "https:" ? url.href : null;
  } catch {
    return null;
  }
}

const pad = (n: number): string => String(n).padStart(2, "0");
/** MM-DD HH:MM in local time; "" for no time. */
export function monthDayTime(ms: number | null | undefined): string {
  if (typeof ms !== "number" || !Number.isFinite(ms)) return "";
  const d = new Date(ms);
  return `${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}
