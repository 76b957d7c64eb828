// What the dependency section of the settings page shows from this store: the recovery notices
// under the list, and the repair actions and details of a failed memory component.
import { Show, type JSX } from "solid-js";
import { CoreBlockedNotice } from "./CoreBlockedNotice";
import { DefenderReceiptList } from "./DefenderReceiptList";
import { DependencyDetails } from "./DependencyDetails";
import { DependencyRepairActions } from "./DependencyRepairActions";
import { dependencyStore } from "./index";

export function DependencyDiagnostics(): JSX.Element {
  return (
    <>
      <CoreBlockedNotice />
      <DefenderReceiptList />
    </>
  );
}

export function MemoryComponentDetails(props: { entry: { id: string } }): JSX.Element {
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
}
