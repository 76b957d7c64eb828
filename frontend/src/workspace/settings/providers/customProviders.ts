// What a custom provider's row does beyond the lists: refreshing its model list from the endpoint
// (one provider at a time) and switching which of its models are offered (one write at a time,
// shown at once and put back when the engine refuses).
import { createSignal } from "solid-js";
import {
  isSelectionOpen,
  loadSelection,
  providerSelections,
  reloadProviderLists,
  replaceSelection,
  type ProviderListPorts,
} from "./providerLists";

export interface CustomProviderPorts extends ProviderListPorts {
  refreshProviderModels(providerId: string): Promise<{ added?: unknown } | null | undefined>;
  setProviderModelSelected(providerId: string, modelId: string, selected: boolean): Promise<unknown>;
}

const [refreshingProvider, setRefreshingProvider] = createSignal<string | null>(null);
const [selectionWriting, setSelectionWriting] = createSignal(false);

export { refreshingProvider, selectionWriting };

/** The number of models a refresh added: a count, or the list of the added ones. */
function addedCount(answer: { added?: unknown } | null | undefined): number {
  const added = answer?.added;
  if (Array.isArray(added)) return added.length;
  return typeof added === "number" && Number.isFinite(added) && added > 0 ? added : 0;
}

/**
 * Asks the engine to fetch a custom provider's models again, then reloads the lists and the open
 * selection. Answers the number of models added, or null when another refresh still runs.
 */
export async function refreshCustomProvider(ports: CustomProviderPorts, providerId: string): Promise<number | null> {
  if (refreshingProvider() !== null) return null;
  setRefreshingProvider(providerId);
  try {
    const added = addedCount(await ports.refreshProviderModels(providerId));
    const listChanged = await reloadProviderLists(ports);
    // A changed provider list has already fetched every open selection again.
    if (!listChanged && isSelectionOpen(providerId)) await loadSelection(ports, providerId);
    return added;
  } finally {
    setRefreshingProvider(null);
  }
}

/**
 * Offers or withdraws one model of a custom provider. Returns false without a request while
 * another write runs; throws the engine's refusal after putting the checkbox back.
 */
export async function setModelSelected(ports: CustomProviderPorts, providerId: string, modelId: string, selected: boolean): Promise<boolean> {
  const before = providerSelections()[providerId];
  if (selectionWriting() || !before) return false;
  setSelectionWriting(true);
  replaceSelection(providerId, before.map((model) => (model.id === modelId ? { ...model, selected } : model)));
  try {
    await ports.setProviderModelSelected(providerId, modelId, selected);
  } catch (failure) {
    replaceSelection(providerId, before);
    throw failure;
  } finally {
    setSelectionWriting(false);
  }
  // The models table lists the offered models.
  await reloadProviderLists(ports).catch(() => undefined);
  return true;
}
