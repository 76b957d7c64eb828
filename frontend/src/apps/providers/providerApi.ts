// The AI providers an app may use, per slot (one AI behaviour the app declares), and the model the
// user chose for each slot.
import { appsFetch, checkedId, isObject, readObject } from "../api/request";

export interface ProviderModel {
  id: string;
  name: string;
  description?: string;
}

export interface ProviderGroup {
  id: string;
  name: string;
  models: ProviderModel[];
}

export interface ProviderSlot {
  slot: string;
  label: string;
  category: string;
  groups: ProviderGroup[];
}

export interface SlotChoice {
  providerId: string;
  modelId: string;
}

const text = (value: unknown): string | null => (typeof value === "string" ? value : null);

function readModel(value: unknown): ProviderModel | null {
  if (!isObject(value) || text(value.id) === null) return null;
  const model: ProviderModel = { id: value.id as string, name: text(value.name) || (value.id as string) };
  if (typeof value.description === "string" && value.description) model.description = value.description;
  return model;
}

function readGroup(value: unknown): ProviderGroup | null {
  if (!isObject(value) || value.enabled === false || text(value.id) === null) return null;
  const models = Array.isArray(value.models) ? value.models.map(readModel).filter((model): model is ProviderModel => model !== null) : [];
  return { id: value.id as string, name: text(value.name) || (value.id as string), models };
}

/** The app's slots with their enabled provider groups; none when the daemon refuses or fails. */
export async function fetchProviderSlots(appId: string): Promise<ProviderSlot[]> {
  const path = checkedId(appId);
  if (!path) return [];
  try {
    const answer = await readObject(await appsFetch(`/api/ext/providers/for-plugin/${path}`));
    if (answer.ok !== true || !isObject(answer.data)) return [];
    return Object.entries(answer.data).flatMap(([slot, value]) => {
      if (!isObject(value)) return [];
      const groups = Array.isArray(value.providerGroups) ? value.providerGroups.map(readGroup).filter((group): group is ProviderGroup => group !== null) : [];
      return [{ slot, label: text(value.label) || slot, category: text(value.category) ?? "", groups }];
    });
  } catch {
    return [];
  }
}

/** The chosen model per slot: only slots both maps name count as chosen. */
export async function fetchSlotChoices(appId: string): Promise<Record<string, SlotChoice>> {
  const path = checkedId(appId);
  if (!path) return {};
  try {
    const answer = await readObject(await appsFetch(`/api/ext/state/${path}/providers`));
    const data = isObject(answer.data) ? answer.data : {};
    const providers = isObject(data.selectedProviders) ? data.selectedProviders : {};
    const models = isObject(data.selectedModels) ? data.selectedModels : {};
    const choices: Record<string, SlotChoice> = {};
    for (const [slot, providerId] of Object.entries(providers)) {
      const modelId = models[slot];
      if (typeof providerId === "string" && typeof modelId === "string") choices[slot] = { providerId, modelId };
    }
    return choices;
  } catch {
    return {};
  }
}

/** Stores the choice; answers whether the daemon took it. */
export async function saveSlotChoice(appId: string, slot: string, choice: SlotChoice): Promise<boolean> {
  const path = checkedId(appId);
  if (!path) return false;
  try {
    const answer = await readObject(await appsFetch(`/api/ext/state/${path}/providers`, { json: { slot, ...choice } }));
    return answer.ok === true;
  } catch {
    return false;
  }
}
