// The strip under the home page while the memory components are being prepared or have failed;
// "ready" stays for three seconds after preparation ends. Above it, always: the core-blocked
// notice and the Defender exclusions this client added.
import { createSignal, onCleanup, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { Button } from "../../foundation/ui";
import { CoreBlockedNotice } from "./CoreBlockedNotice";
import { DefenderReceiptList } from "./DefenderReceiptList";
import { DependencyDetails } from "./DependencyDetails";
import { DependencyRepairActions } from "./DependencyRepairActions";
import { dependencyStore } from "./index";
import { stripVisible } from "./stripVisibility";

export function MemoryStatusStrip(): JSX.Element {
  const [now, setNow] = createSignal(Date.now());
  const tick = setInterval(() => setNow(Date.now()), 1_000);
  onCleanup(() => clearInterval(tick));
  const [retrying, setRetrying] = createSignal(false);
  const readiness = () => dependencyStore.memoryReadiness();
  const firstFailed = () => readiness()?.failedIds[0];

  async function retry() {
    setRetrying(true);
    try {
      await dependencyStore.retryFailedMemoryDependencies();
    } finally {
      setRetrying(false);
    }
  }

  return (
    <div class="flex flex-col gap-2" data-testid="memory-status-area">
      <CoreBlockedNotice />
      <DefenderReceiptList />
      <Show when={stripVisible(readiness(), dependencyStore.readySince(), now()) && readiness()}>
        {(state) => (
          <div class="flex flex-col gap-1.5 rounded-md px-3 py-2 text-xs text-muted" data-testid="memory-status-strip" data-state={state().state}>
            <Show when={state().state === "pending" || state().state === "downloading"}>
              <div class="flex items-center gap-2">
                <span class="h-2 w-2 shrink-0 animate-pulse rounded-full bg-accent" />
                <span>
                  {state().percent < 0 ? translate("home.embedAssets.preparing") : translate("home.embedAssets.preparingPercent", { percent: state().percent })}
                </span>
              </div>
              <div class="h-1 overflow-hidden rounded bg-panel-2">
                <div
                  class={`h-full rounded bg-accent transition-[width] duration-500 ${state().percent < 0 ? "w-full animate-pulse opacity-50" : ""}`}
                  style={state().percent < 0 ? undefined : { width: `${state().percent}%` }}
                  data-testid="memory-status-progress"
                />
              </div>
            </Show>
            <Show when={state().state === "ready"}>
              <span class="text-success">{translate("home.embedAssets.ready")}</span>
            </Show>
            <Show when={state().state === "failed"}>
              <div class="flex flex-wrap items-center gap-2">
                <span class="text-danger">{translate("home.embedAssets.failed")}</span>
                <Button disabled={retrying()} onClick={() => void retry()} data-testid="memory-status-retry">
                  {translate("common.retry")}
                </Button>
              </div>
              <Show when={firstFailed()}>
                {(id) => (
                  <>
                    <DependencyRepairActions id={id()} />
                    <Show when={dependencyStore.dependencyById(id())}>{(dependency) => <DependencyDetails dependency={dependency()} />}</Show>
                  </>
                )}
              </Show>
            </Show>
          </div>
        )}
      </Show>
    </div>
  );
}
