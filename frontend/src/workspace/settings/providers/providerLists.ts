// The provider and model lists of the providers section, kept at module level so that a later
// opening renders the last lists at once. A reload keeps unchanged records as the same objects and
// refetches the open custom-provider selections only when the provider list itself changed.
import { createSignal } from "solid-js";
import { keepUnchanged, modelKey, type Model, type Provider } from "./providersModel";

export interface SelectionModel {
  id: string;
  label?: string;
  selected: boolean;
}

/** The engine calls the lists need (the page passes `agentApi`'s). */
export interface ProviderListPorts {
  listProviders(): Promise<{ providers?: Provider[] }>;
  listModels(): Promise<{ models?: Model[] }>;
  refreshModels(body: { force: boolean }): Promise<unknown>;
  getProviderModelSelection(providerId: string): Promise<{ models?: SelectionModel[] }>;
}

const [providers, setProviders] = createSignal<Provider[]>([], { equals: false });
const [models, setModels] = createSignal<Model[]>([], { equals: false });
const [loaded, setLoaded] = createSignal(false);
const [selections, setSelections] = createSignal<Record<string, SelectionModel[] | undefined>>({});
const [catalogueRefreshing, setCatalogueRefreshing] = createSignal(false);

export { providers, models, loaded as providerListsLoaded, selections as providerSelections, catalogueRefreshing };

// Open custom providers whose selection is shown, and the newest selection request of each.
const openSelections = new Set<string>();
const selectionRequests = new Map<string, number>();

/** Fetches a provider's model selection; an answer that is not the newest request's is dropped. */
export async function loadSelection(ports: ProviderListPorts, providerId: string): Promise<void> {
  const request = (selectionRequests.get(providerId) ?? 0) + 1;
  selectionRequests.set(providerId, request);
  const current = () => selectionRequests.get(providerId) === request && openSelections.has(providerId);
  let answer: { models?: SelectionModel[] };
  try {
    answer = await ports.getProviderModelSelection(providerId);
  } catch (failure) {
    // Only the newest request's failure is reported.
    if (current()) throw failure;
    return;
  }
  if (!current()) return;
  setSelections((all) => ({ ...all, [providerId]: answer.models ?? [] }));
}

export function openSelection(ports: ProviderListPorts, providerId: string): Promise<void> {
  openSelections.add(providerId);
  return loadSelection(ports, providerId);
}

/** Whether a provider's selection is open (shown). */
export const isSelectionOpen = (providerId: string): boolean => openSelections.has(providerId);

/**
 * Shows a selection changed here (a checkbox write) at once; a fetch already on its way is dropped,
 * as it may carry the value from before the change.
 */
export function replaceSelection(providerId: string, list: SelectionModel[]): void {
  if (!openSelections.has(providerId)) return;
  selectionRequests.set(providerId, (selectionRequests.get(providerId) ?? 0) + 1);
  setSelections((all) => ({ ...all, [providerId]: list }));
}

export function forgetSelection(providerId: string): void {
  openSelections.delete(providerId);
  selectionRequests.set(providerId, (selectionRequests.get(providerId) ?? 0) + 1);
  setSelections((all) => {
    const { [providerId]: _dropped, ...rest } = all;
    return rest;
  });
}

// Reloads may overlap (an event during the mount sequence): only the newest one's answers apply.
let reloadGeneration = 0;

/**
 * Loads both lists in parallel. Returns whether the provider list changed; throws the load's
 * error (the caller shows it as the error row on the first load, as a toast later).
 */
export async function reloadProviderLists(ports: ProviderListPorts): Promise<boolean> {
  const mine = ++reloadGeneration;
  const [providerAnswer, modelAnswer] = await Promise.all([ports.listProviders(), ports.listModels()]);
  if (mine !== reloadGeneration) return false;
  const nextProviders = keepUnchanged(providers(), providerAnswer.providers ?? [], (p) => p.id);
  const nextModels = keepUnchanged(models(), modelAnswer.models ?? [], modelKey);
  const firstLoad = !loaded();
  if (nextProviders.changed || firstLoad) setProviders(nextProviders.list);
  if (nextModels.changed || firstLoad) setModels(nextModels.list);
  setLoaded(true);
  if (nextProviders.changed) {
    const present = new Set(nextProviders.list.map((p) => p.id));
    for (const id of [...openSelections]) if (!present.has(id)) forgetSelection(id);
    await Promise.all([...openSelections].map((id) => loadSelection(ports, id).catch(() => undefined)));
  }
  return nextProviders.changed;
}

/** The forced catalogue refresh, one at a time; false when one already runs. */
export async function refreshCatalogue(ports: ProviderListPorts): Promise<boolean> {
  if (catalogueRefreshing()) return false;
  setCatalogueRefreshing(true);
  try {
    await ports.refreshModels({ force: true });
    await reloadProviderLists(ports);
    return true;
  } finally {
    setCatalogueRefreshing(false);
  }
}

/** Forgets everything (tests, and a change of engine). */
export function resetProviderLists(): void {
  reloadGeneration++;
  setProviders([]);
  setModels([]);
  setLoaded(false);
  setSelections({});
  openSelections.clear();
  selectionRequests.clear();
}
