// The rules of the manual models dialog: what the engine's list holds, and the add form's body,
// refused before any request when the id is blank, no reference model exists or a size is not a
// positive whole number.

export interface ModelTemplate {
  modelId: string;
  label?: string;
}

export interface ConfiguredModel {
  id: string;
  thinking?: { efforts?: string[] };
}

export interface AdditionalModels {
  templates: ModelTemplate[];
  models: ConfiguredModel[];
}

/** The engine's answer with anything malformed left out. */
export function readAdditionalModels(answer: unknown): AdditionalModels {
  const record = (answer ?? {}) as { templates?: unknown; models?: unknown };
  const list = (value: unknown): Record<string, unknown>[] =>
    Array.isArray(value) ? value.filter((item): item is Record<string, unknown> => !!item && typeof item === "object") : [];
  return {
    templates: list(record.templates)
      .filter((t) => typeof t.modelId === "string" && t.modelId !== "")
      .map((t) => ({ modelId: t.modelId as string, ...(typeof t.label === "string" ? { label: t.label } : {}) })),
    models: list(record.models)
      .filter((m) => typeof m.id === "string" && m.id !== "")
      .map((m) => m as unknown as ConfiguredModel),
  };
}

/** A configured model's reasoning efforts as shown: "low / medium / high". */
export const effortsText = (model: ConfiguredModel): string =>
  (model.thinking?.efforts ?? []).filter((effort) => typeof effort === "string").join(" / ");

export interface ManualModelForm {
  modelId: string;
  label: string;
  templateModelId: string;
  reasoning: boolean;
  vision: boolean;
  contextWindow: string;
  maxTokens: string;
}

export interface AddAdditionalModelBody {
  modelId: string;
  templateModelId: string;
  label: string;
  reasoning: boolean;
  vision: boolean;
  contextWindow?: number;
  maxTokens?: number;
}

export type ManualModelProblem = "modelId" | "template" | "number";

/** A size field: blank is "not given", else a positive whole number; NaN when it is neither. */
function size(text: string): number | undefined {
  const trimmed = text.trim();
  if (!trimmed) return undefined;
  return /^\d+$/.test(trimmed) && Number(trimmed) > 0 ? Number(trimmed) : Number.NaN;
}

/** The body of `addAdditionalModel`, or what is wrong with the form. */
export function additionalModelRequest(form: ManualModelForm): { body: AddAdditionalModelBody } | { problem: ManualModelProblem } {
  const modelId = form.modelId.trim();
  if (!modelId) return { problem: "modelId" };
  if (!form.templateModelId) return { problem: "template" };
  const contextWindow = size(form.contextWindow);
  const maxTokens = size(form.maxTokens);
  if (Number.isNaN(contextWindow) || Number.isNaN(maxTokens)) return { problem: "number" };
  return {
    body: {
      modelId,
      templateModelId: form.templateModelId,
      // Without a display name the model shows under its id.
      label: form.label.trim() || modelId,
      reasoning: form.reasoning,
      vision: form.vision,
      ...(contextWindow !== undefined ? { contextWindow } : {}),
      ...(maxTokens !== undefined ? { maxTokens } : {}),
    },
  };
}
