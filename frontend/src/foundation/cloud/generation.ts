// The cloud generation: every change of the signed-in account starts a new one, aborts the cloud
// requests still running and drops the cloud entries of the cache.
export interface CloudGeneration {
  value: number;
  controller: AbortController;
}

const generation: CloudGeneration = { value: 0, controller: new AbortController() };
const resetListeners = new Set<() => void>();

export function cloudGeneration(): number {
  return generation.value;
}

export function cloudAbortSignal(): AbortSignal {
  return generation.controller.signal;
}

/** Listeners drop their "cloud:" entries; returns a remover. */
export function onCloudGenerationReset(listener: () => void): () => void {
  resetListeners.add(listener);
  return () => resetListeners.delete(listener);
}

export function resetCloudGeneration(): void {
  generation.value += 1;
  generation.controller.abort();
  generation.controller = new AbortController();
  for (const listener of [...resetListeners]) listener();
}
