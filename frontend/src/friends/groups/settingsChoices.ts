// The choices the group and member settings offer beside free typing: workspaces (a member
// device's catalog, and this machine's recents for a member on this device or for the group)
// and models (the member device's catalog by its groups, else this machine's engine models).
import type { ExecutionCatalog } from "../protocol";
import type { FriendLocalModels, FriendModelRef } from "../seams";
import { FRIEND_MODELS_PROVIDER, modelGroups } from "../sessions/executionControls";
import { splitModel } from "./groupDisplay";
import { GROUP_TEXT } from "./groupTexts";

export interface WorkspaceChoice {
  value: string;
  description: string;
}

export function workspaceChoices(catalog: ExecutionCatalog | null, recents: readonly string[], withRecents: boolean): WorkspaceChoice[] {
  const choices: WorkspaceChoice[] = (catalog?.workspaces ?? []).map((w) => ({ value: w.name, description: w.description }));
  if (withRecents) for (const path of recents) if (!choices.some((c) => c.value === path)) choices.push({ value: path, description: "" });
  return choices;
}

export function modelChoices(catalog: ExecutionCatalog | null, local: FriendLocalModels): FriendLocalModels {
  return catalog && catalog.models.length > 0 ? modelGroups(catalog, GROUP_TEXT.ungroupedModels) : local;
}

/** The model field's text for a picked model; a catalog model outside any group is its id alone. */
export function modelFieldText(choice: FriendModelRef): string {
  return choice.providerId === FRIEND_MODELS_PROVIDER || choice.providerId === "" ? choice.modelId : `${choice.providerId}/${choice.modelId}`;
}

/** The picked model the field's text names, when the choices hold it. */
export function modelOfField(text: string, choices: FriendLocalModels): FriendModelRef | null {
  const { modelProvider, modelId } = splitModel(text);
  if (modelId === "") return null;
  const found = choices.models.find((m) => m.modelId === modelId && (modelProvider === "" ? m.providerId === FRIEND_MODELS_PROVIDER : m.providerId === modelProvider));
  return found ? { providerId: found.providerId, modelId: found.modelId } : null;
}
