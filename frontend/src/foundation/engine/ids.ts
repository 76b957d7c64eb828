// Identifiers and small helpers the engine calls share.

let counter = 0;

function randomUuid(): string | null {
  return typeof crypto !== "undefined" && typeof crypto.randomUUID === "function" ? crypto.randomUUID() : null;
}

export function createClientRequestId(): string {
  counter += 1;
  return randomUuid() ?? `prompt_${Date.now()}_${Math.random().toString(36).slice(2)}_${counter}`;
}

export function createSessionRuntimeOperationId(): string {
  const uuid = randomUuid();
  if (uuid) return uuid;
  const bytes = new Uint8Array(16);
  if (typeof crypto !== "undefined" && typeof crypto.getRandomValues === "function") crypto.getRandomValues(bytes);
  else for (let i = 0; i < 16; i += 1) bytes[i] = Math.floor(Math.random() * 256);
  bytes[6] = (bytes[6]! & 0x0f) | 0x40;
  bytes[8] = (bytes[8]! & 0x3f) | 0x80;
  const hex = [...bytes].map((b) => b.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** Made once per page load: the owner of this page's auxiliary completions. */
export const AUX_OWNER = `aux_${createClientRequestId()}`;

export interface AuxModelOption {
  id: string;
  label: string;
  [key: string]: unknown;
}

export function auxModelOptions(options: AuxModelOption[], selected: string): AuxModelOption[] {
  if (!selected || selected === "default" || options.some((o) => o.id === selected)) return options;
  return [...options, { id: selected, label: selected }];
}

export function resolveAuxVoiceSelection(first: string | null | undefined, second: string | null | undefined): string {
  const usable = (value: string | null | undefined) => typeof value === "string" && value !== "" && value !== "default";
  if (usable(first)) return first as string;
  if (usable(second)) return second as string;
  return "";
}

export interface PromptAnswer {
  status?: string;
  execution?: string;
  queued?: boolean;
  position?: number;
}

export function isPromptAccepted(answer: PromptAnswer | null | undefined): boolean {
  const status = answer?.status;
  const execution = answer?.execution;
  if (status === "acceptance_unknown") return false;
  if (execution === "confirmed") return true;
  if (status === "queued" && answer?.queued === true && Number.isInteger(answer.position) && (answer.position as number) >= 0) {
    return true;
  }
  return status === undefined && execution === undefined;
}
