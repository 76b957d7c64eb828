// The window's dependency store, read by the home page, the memory picker and the settings page,
// with the recovery views the settings page shows.
import { dependencyStore, type Dependency } from "../../conversation/deps";
import { DependencyDiagnostics, MemoryComponentDetails } from "../../conversation/deps/SettingsViews";
import { dependencyStoreSeam } from "../../conversation/seams";
import {
  dependencyDiagnosticsSeam,
  dependencyStoreSeam as settingsDependencyStoreSeam,
  memoryComponentDetailsSeam,
  type DependencyEntry,
} from "../../workspace/settings/sectionSeams";

const entryOf = (item: Dependency): DependencyEntry => ({
  ...(item as object),
  id: item.id,
  label: typeof item.label === "string" && item.label ? item.label : item.id,
  state: item.state,
  ...(typeof item.percent === "number" ? { percent: item.percent } : {}),
});

dependencyStoreSeam.fill({ startDependencyStore: dependencyStore.startDependencyStore, memoryReadiness: dependencyStore.memoryReadiness });
settingsDependencyStoreSeam.fill({
  start: dependencyStore.startDependencyStore,
  dependencies: () => dependencyStore.items()?.map(entryOf) ?? null,
  lastReadFailed: dependencyStore.unavailable,
  reload: () => void dependencyStore.loadDependencies(),
  retry: async (id) => void (await dependencyStore.retryDependency(id)),
});
dependencyDiagnosticsSeam.fill(DependencyDiagnostics);
memoryComponentDetailsSeam.fill(MemoryComponentDetails);
