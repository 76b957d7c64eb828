// The dependencies section: the state of every local component Zuvi downloads and prepares.
import Check from "lucide-solid/icons/check";
import TriangleAlert from "lucide-solid/icons/triangle-exclamation-point";
import { createSignal, For, Match, onMount, Show, Switch as Choose, type JSX } from "solid-js";
import { Dynamic } from "solid-js/web";
import { SeamPlaceholder } from "../../../foundation/seams/seam";
import { translate } from "../../../foundation/i18n/translate";
import { dependencyDiagnosticsSeam, dependencyStoreSeam, memoryComponentDetailsSeam, type DependencyEntry, type DependencyStore } from "../sectionSeams";
import { ErrorRow, LoadingRow, SettingsButton, SettingsCard, SettingsSection, Spinner } from "../widgets";

const MEMORY_COMPONENTS = new Set(["memory-embedding", "memory-runtime"]);

const hasPercent = (entry: DependencyEntry) => typeof entry.percent === "number" && Number.isFinite(entry.percent) && entry.percent >= 0;
const shownPercent = (entry: DependencyEntry) => Math.min(100, Math.round(entry.percent as number));

export function dependencyStateText(entry: DependencyEntry): string {
  switch (entry.state) {
    case "ready":
      return translate("settings.deps.state.ready");
    case "downloading":
      return hasPercent(entry) ? `${translate("settings.deps.state.downloading")} ${shownPercent(entry)}%` : translate("settings.deps.state.downloading");
    case "failed":
      return translate("settings.deps.state.failed");
    default:
      return translate("settings.deps.state.pending");
  }
}

function StateMark(props: { state: string }): JSX.Element {
  return (
    <Choose fallback={<span class="inline-block h-2 w-2 rounded-full bg-panel-3" aria-hidden="true" />}>
      <Match when={props.state === "ready"}>
        <Check size={14} class="text-success" aria-hidden="true" />
      </Match>
      <Match when={props.state === "downloading"}>
        <Spinner />
      </Match>
      <Match when={props.state === "failed"}>
        <TriangleAlert size={14} class="text-danger" aria-hidden="true" />
      </Match>
    </Choose>
  );
}

function DependencyRow(props: { entry: DependencyEntry; store: DependencyStore }): JSX.Element {
  const [retrying, setRetrying] = createSignal(false);
  const retry = async () => {
    setRetrying(true);
    try {
      await props.store.retry(props.entry.id);
    } catch {
      // The store reports the new state (and its error) through the list.
    } finally {
      setRetrying(false);
    }
  };
  const failed = () => props.entry.state === "failed";
  const memory = () => MEMORY_COMPONENTS.has(props.entry.id);
  return (
    <div class="border-b border-panel-3 px-4 py-3 last:border-b-0" data-dependency={props.entry.id} data-state={props.entry.state}>
      <div class="flex items-center gap-3">
        <div class="min-w-0 flex-1 text-sm text-fg">{props.entry.label}</div>
        <div class={`flex items-center gap-1.5 text-xs ${failed() ? "text-danger" : "text-muted"}`} data-dependency-state="">
          <StateMark state={props.entry.state} />
          {dependencyStateText(props.entry)}
        </div>
        <Show when={failed()}>
          <SettingsButton busy={retrying()} onClick={() => void retry()}>
            {translate("common.retry")}
          </SettingsButton>
        </Show>
      </div>
      <Show when={props.entry.message}>
        <div class="mt-1 break-all font-mono text-xs text-muted">{props.entry.message}</div>
      </Show>
      <Show when={failed()}>
        <Show when={props.entry.error}>
          <div class="mt-1 break-all text-xs text-danger">{props.entry.error}</div>
        </Show>
        <Show when={(props.entry.attempts ?? 0) > 0}>
          <div class="mt-1 text-xs text-muted">{translate("settings.deps.attempts", { n: props.entry.attempts as number })}</div>
        </Show>
      </Show>
      <Show when={props.entry.state === "downloading"}>
        <div class="mt-2 h-1 overflow-hidden rounded bg-panel-3" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={hasPercent(props.entry) ? shownPercent(props.entry) : undefined}>
          <Show when={hasPercent(props.entry)} fallback={<div class="h-full w-1/3 animate-pulse rounded bg-accent" />}>
            <div class="h-full rounded bg-accent transition-[width]" style={{ width: `${shownPercent(props.entry)}%` }} />
          </Show>
        </div>
      </Show>
      <Show when={memory()}>
        <Dynamic component={memoryComponentDetailsSeam.get()} entry={props.entry} />
      </Show>
    </div>
  );
}

function DependencyList(props: { store: DependencyStore }): JSX.Element {
  onMount(() => props.store.start());
  return (
    <>
      <Dynamic component={dependencyDiagnosticsSeam.get()} />
      <Show when={props.store.lastReadFailed() && props.store.dependencies() === null}>
        <SettingsCard class="mb-3">
          <ErrorRow message={translate("settings.deps.unavailable")} onRetry={() => props.store.reload()} />
        </SettingsCard>
      </Show>
      <SettingsCard>
        <Show when={props.store.dependencies()} fallback={<LoadingRow />}>
          {(list) => <For each={list()}>{(entry) => <DependencyRow entry={entry} store={props.store} />}</For>}
        </Show>
      </SettingsCard>
    </>
  );
}

export function DependenciesSection(): JSX.Element {
  return (
    <SettingsSection title={translate("settings.nav.deps")}>
      <p class="mb-3 text-xs text-muted">{translate("settings.deps.tip")}</p>
      <Show when={dependencyStoreSeam.isFilled()} fallback={<SeamPlaceholder seam="settingsDependencyStore" coming="Coming here: the local dependency store." />}>
        <DependencyList store={dependencyStoreSeam.get()} />
      </Show>
    </SettingsSection>
  );
}
