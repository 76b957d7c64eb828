// The model runtime preferences: their keys and values, and saving one at a time. A save made
// after the engine address changed (another engine answers now) sends nothing: the page shows the
// connection-changed text and reloads instead of writing a preference the user chose for the old one.
import { agentBaseUrl } from "../../../foundation/bridge";

export const RUNTIME_PREFERENCES = {
  extendedContext: ["false", "true"],
  cacheWarming: ["off", "streaming", "idle"],
  claudeAutoRedeem: ["no", "yes", "unset"],
  codexAutoRedeem: ["no", "yes", "unset"],
  openaiTier: ["none", "auto", "default", "flex", "scale", "priority", "ultrafast"],
  anthropicTier: ["none", "priority"],
  googleTier: ["none", "flex", "priority"],
} as const;

export type RuntimePreferenceKey = keyof typeof RUNTIME_PREFERENCES;
export type RuntimeSettings = Partial<Record<RuntimePreferenceKey, { value: string; valid?: boolean }>>;

/** The value as the engine takes it: "extendedContext" is a boolean, the others are texts. */
export function runtimePreferenceValue(key: RuntimePreferenceKey, value: string): string | boolean {
  return key === "extendedContext" ? value === "true" : value;
}

// Changes of the engine address, counted; the section notes the count when it loads.
let lastAddress: string | null = null;
let generation = 0;
/** The engine connection generation: it grows each time the engine's address changes. */
export function engineConnectionGeneration(address: string = agentBaseUrl()): number {
  if (lastAddress !== null && address !== lastAddress) generation++;
  lastAddress = address;
  return generation;
}

export interface RuntimePreferencePorts {
  put(body: Record<string, string | boolean>): Promise<{ settings?: RuntimeSettings }>;
  generation(): number;
}

export type SaveOutcome = { kind: "saved"; settings: RuntimeSettings | undefined } | { kind: "busy" } | { kind: "connectionChanged" };

/** Saves preferences one at a time, refusing when the connection changed since `loadedGeneration`. */
export class RuntimePreferenceSaver {
  private saving = false;
  constructor(
    private readonly ports: RuntimePreferencePorts,
    private loadedGeneration: number,
  ) {}

  /** After a (re)load, the generation the shown values belong to. */
  loaded(generationNow: number): void {
    this.loadedGeneration = generationNow;
  }

  busy(): boolean {
    return this.saving;
  }

  async save(key: RuntimePreferenceKey, value: string): Promise<SaveOutcome> {
    if (this.saving) return { kind: "busy" };
    if (this.ports.generation() !== this.loadedGeneration) return { kind: "connectionChanged" };
    this.saving = true;
    try {
      const answer = await this.ports.put({ [key]: runtimePreferenceValue(key, value) });
      return { kind: "saved", settings: answer?.settings };
    } finally {
      this.saving = false;
    }
  }
}
