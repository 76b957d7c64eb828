// The assistant apps the account menu offers: the marketplace's assistant list, read once per
// window (a failed read is tried again the next time the submenu opens).
export interface AssistantApp {
  id: string;
  name: string;
  icon: string | null;
}

export interface AssistantAppServices {
  /** The marketplace's assistant list as served. */
  list(): Promise<unknown[]>;
  isInstalled(appId: string): Promise<boolean>;
  /** Brings an installed app to the foreground. */
  open(appId: string): Promise<void>;
  /** Installs from the market with the given source; the error's text when it failed. */
  install(appId: string, source: string): Promise<{ ok: boolean; error?: string }>;
}

type Fields = Record<string, unknown>;
const text = (value: unknown) => (typeof value === "string" ? value.trim() : "");

export function readAssistantApps(items: readonly unknown[]): AssistantApp[] {
  const seen = new Set<string>();
  return items.flatMap((item) => {
    const fields = (item && typeof item === "object" ? item : {}) as Fields;
    const id = text(fields.id) || text(fields.appId) || text(fields.app_id);
    if (!id || seen.has(id)) return [];
    seen.add(id);
    const icon = text(fields.icon) || text(fields.iconUrl) || text(fields.icon_url);
    return [{ id, name: text(fields.name) || id, icon: /^https:\/\//.test(icon) ? icon : null }];
  });
}

/** The six backgrounds an app without an icon cycles through, by its place in the list. */
const GRADIENTS = [
  "linear-gradient(135deg, #6366f1, #8b5cf6)",
  "linear-gradient(135deg, #0ea5e9, #22d3ee)",
  "linear-gradient(135deg, #10b981, #84cc16)",
  "linear-gradient(135deg, #f59e0b, #f97316)",
  "linear-gradient(135deg, #ef4444, #ec4899)",
  "linear-gradient(135deg, #64748b, #94a3b8)",
];
export const assistantGradient = (index: number) => GRADIENTS[((index % GRADIENTS.length) + GRADIENTS.length) % GRADIENTS.length]!;

let loaded: Promise<AssistantApp[]> | null = null;

export function loadAssistantApps(services: AssistantAppServices): Promise<AssistantApp[]> {
  loaded ??= services.list().then(readAssistantApps);
  loaded.catch(() => (loaded = null));
  return loaded;
}
