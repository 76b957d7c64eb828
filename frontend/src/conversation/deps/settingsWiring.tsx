// The dependency settings section reads the same window store and shows the same recovery views.
import { Show, type JSX } from "solid-js";
import { dependencyDiagnosticsSeam, dependencyStoreSeam as settingsDependencyStoreSeam, memoryComponentDetailsSeam, type DependencyEntry } from "../../workspace/settings/sectionSeams";
import { CoreBlockedNotice } from "./CoreBlockedNotice";
import { DefenderReceiptList } from "./DefenderReceiptList";
import { DependencyDetails } from "./DependencyDetails";
import { DependencyRepairActions } from "./DependencyRepairActions";
import { dependencyStore } from "./index";
import type { Dependency } from "./types";

const entryOf = (item: Dependency): DependencyEntry => ({
  ...(item as object),
  id: item.id,
  label: typeof item.label === "string" && item.label ? item.label : item.id,
  state: item.state,
  ...(typeof item.percent === "number" ? { percent: item.percent } : {}),
});

settingsDependencyStoreSeam.fill({
  start: dependencyStore.startDependencyStore,
  dependencies: () => dependencyStore.items()?.map(entryOf) ?? null,
  lastReadFailed: dependencyStore.unavailable,
  reload: () => void dependencyStore.loadDependencies(),
  retry: async (id) => void (await dependencyStore.retryDependency(id)),
});

dependencyDiagnosticsSeam.fill(
  (): JSX.Element => (
    <>
      <CoreBlockedNotice />
      <DefenderReceiptList />
    </>
  ),
);

memoryComponentDetailsSeam.fill((props: { entry: DependencyEntry }): JSX.Element => {
  const dependency = () => dependencyStore.dependencyById(props.entry.id);
  return (
    <Show when={dependency()?.state === "failed" ? dependency() : undefined}>
      {(failed) => (
        <div class="mt-2 flex flex-col gap-1.5">
          <DependencyRepairActions id={failed().id} />
          <DependencyDetails dependency={failed()} />
        </div>
      )}
    </Show>
  );
});
