// The storage section: where the daemon keeps app data, moving that root to another folder (a
// daemon task that can be cancelled and resumed, polled while it runs) and per-app cleanup.
import ChevronDown from "lucide-solid/icons/chevron-down";
import { createEffect, createMemo, createSignal, Match, onCleanup, onMount, Show, Switch as Choose, type JSX } from "solid-js";
import { daemonFetch } from "../../../foundation/daemon/client";
import { translate } from "../../../foundation/i18n/translate";
import { showToast } from "../../../foundation/ui";
import { errorText } from "../engineList";
import { openFolder } from "../openFolder";
import { Badge, Dropdown, ErrorRow, LoadingRow, SettingsButton, SettingsCard, SettingsRow, SettingsSection, TextInput } from "../widgets";
import {
  appStoragePath,
  canResumeMove,
  checkDestination,
  cleanupApps,
  currentFreeBytes,
  formatBytes,
  moveDisplayState,
  movePhaseKey,
  readDaemonJson,
  readStorageStatus,
  storageErrorKey,
  type CleanupApp,
  type MoveDisplayState,
  type StorageStatus,
} from "./storageModel";

/** How often a running move is polled. */
export const MOVE_POLL_MS = 2000;

const getJson = async (path: string) => readDaemonJson(await daemonFetch(path));
const postJson = async (path: string, body?: unknown) =>
  readDaemonJson(
    await daemonFetch(path, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify(body ?? {}),
    }),
  );

export function StorageSection(): JSX.Element {
  const [status, setStatus] = createSignal<StorageStatus | null>(null);
  const [freeBytes, setFreeBytes] = createSignal<number | null>(null);
  const [loadError, setLoadError] = createSignal("");
  const [apps, setApps] = createSignal<CleanupApp[]>([]);
  const [selectedApp, setSelectedApp] = createSignal("");
  const [confirming, setConfirming] = createSignal(false);
  const [busy, setBusy] = createSignal(false);
  const [destination, setDestination] = createSignal("");
  const [advancedOpen, setAdvancedOpen] = createSignal(false);
  const [typedId, setTypedId] = createSignal("");

  const move = () => status()?.move ?? null;
  const state = (): MoveDisplayState => (confirming() ? "confirm" : moveDisplayState(move()));
  const moving = createMemo(() => moveDisplayState(move()) === "moving");
  // An interrupted move says so; a failed one gives its code's text (an unknown code in brackets).
  const moveErrorText = () => {
    const error = move()?.error ?? "";
    if (moveDisplayState(move()) === "interrupted") return translate("storage.move.cancelled");
    if (!error) return translate(movePhaseKey(move()?.phase ?? ""));
    const key = storageErrorKey(error);
    return key === "storage.error.unknown" ? `${translate(key)}（${error}）` : translate(key);
  };

  const loadStatus = async () => {
    try {
      setStatus(readStorageStatus(await getJson("/storage/status")));
      setLoadError("");
    } catch (error) {
      setLoadError(errorText(error));
      return;
    }
    try {
      setFreeBytes(currentFreeBytes(await getJson("/storage/stats")));
    } catch {
      setFreeBytes(null);
    }
  };
  const loadApps = async () => {
    try {
      const list = cleanupApps(await getJson("/ext/list"));
      setApps(list);
      if (!list.some((app) => app.id === selectedApp())) setSelectedApp(list[0]?.id ?? "");
    } catch {
      setApps([]);
    }
  };
  const reload = () => Promise.all([loadStatus(), loadApps()]);

  onMount(() => void reload());

  // A running move is followed every two seconds; the timer goes once it no longer runs.
  createEffect(() => {
    if (!moving()) return;
    const timer = setInterval(() => void loadStatus(), MOVE_POLL_MS);
    onCleanup(() => clearInterval(timer));
  });

  /** Runs one action at a time and reloads the status afterwards. */
  const act = async (run: () => Promise<unknown>, doneKey: string) => {
    if (busy()) return;
    setBusy(true);
    try {
      await run();
      showToast(translate(doneKey), "success");
    } catch (error) {
      showToast(translate(storageErrorKey(error)), "warning");
    } finally {
      await loadStatus();
      setBusy(false);
    }
  };

  const destinationProblem = () => {
    const problem = checkDestination(destination(), status()?.root ?? null);
    if (problem) showToast(translate(`storage.dest.${problem}`), "warning");
    return problem;
  };
  const startMove = () => {
    if (!destinationProblem()) setConfirming(true);
  };
  const confirmMove = async () => {
    if (destinationProblem()) return;
    setConfirming(false);
    await act(() => postJson("/storage/move", { destination: destination().trim() }), "storage.move.startedToast");
  };

  const appAction = async (action: "cache" | "purge") => {
    const path = appStoragePath(selectedApp(), action);
    if (!path) {
      showToast(translate("storage.advanced.invalidApp"), "warning");
      return;
    }
    await act(() => postJson(path), action === "cache" ? "storage.advanced.cacheClearedToast" : "storage.advanced.purgedToast");
    if (action === "purge") setTypedId("");
  };

  const body = () => (
    <SettingsCard>
      <SettingsRow label={translate("storage.currentRoot")} tip={translate("storage.currentRootTip")}>
        <span class="max-w-[18rem] truncate font-mono text-xs text-fg" title={status()?.root ?? ""} data-storage-root="">
          {status()?.root ?? "…"}
        </span>
        <SettingsButton disabled={!status()?.root} onClick={() => void openFolder(status()?.root ?? "")}>
          {translate("storage.openDir")}
        </SettingsButton>
      </SettingsRow>
      <SettingsRow label={translate("storage.freeSpace")}>
        <span class="text-sm text-fg" data-storage-free="">
          {formatBytes(freeBytes())}
        </span>
      </SettingsRow>
      <Show when={(status()?.previousRoots.length ?? 0) > 0}>
        <SettingsRow label={translate("storage.previousRoots")} tip={`${translate("storage.previousRootsHint")} ×${status()!.previousRoots.length}`} />
      </Show>
      <Choose>
        <Match when={state() === "moving"}>
          <SettingsRow
            attrs={{ "data-storage-move": "moving" }}
            label={
              <span class="flex items-center gap-2">
                {translate("storage.move.progress")}
                <Badge tone="accent">{translate(movePhaseKey(move()?.phase ?? ""))}</Badge>
              </span>
            }
            tip={`${formatBytes(move()?.copiedBytes)} · ${translate("storage.move.verified")} ${move()?.verifiedFiles ?? 0}`}
          >
            <SettingsButton danger disabled={busy()} data-storage-action="cancel" onClick={() => void act(() => postJson("/storage/cancel"), "storage.move.cancelledToast")}>
              {translate("storage.move.cancel")}
            </SettingsButton>
          </SettingsRow>
        </Match>
        <Match when={state() === "failed" || state() === "interrupted"}>
          <SettingsRow attrs={{ "data-storage-move": state() }} label={translate("storage.move.attention")} tip={moveErrorText()}>
            <Show when={canResumeMove(move())}>
              <SettingsButton primary disabled={busy()} data-storage-action="resume" onClick={() => void act(() => postJson("/storage/resume"), "storage.move.resumedToast")}>
                {translate("storage.move.resume")}
              </SettingsButton>
            </Show>
            <SettingsButton disabled={busy()} data-storage-action="discard" onClick={() => void act(() => postJson("/storage/cancel"), "storage.move.cancelledToast")}>
              {translate("storage.move.discardTask")}
            </SettingsButton>
          </SettingsRow>
        </Match>
        <Match when={state() === "done"}>
          <SettingsRow attrs={{ "data-storage-move": "done" }} label={translate("storage.move.progress")}>
            <Badge tone="accent">{translate("storage.move.doneToast")}</Badge>
          </SettingsRow>
        </Match>
      </Choose>
      <Show when={!moving()}>
        <Show
          when={state() === "confirm"}
          fallback={
            <SettingsRow label={translate("storage.move.newDestination")} tip={translate("storage.move.newDestinationTip")}>
              <TextInput value={destination()} monospace class="w-56" label={translate("storage.move.newDestination")} onInput={setDestination} />
              <SettingsButton primary disabled={busy() || !destination().trim()} data-storage-action="start" onClick={startMove}>
                {translate("storage.move.start")}
              </SettingsButton>
            </SettingsRow>
          }
        >
          <SettingsRow attrs={{ "data-storage-move": "confirm" }} label={destination().trim()} tip={translate("storage.move.confirmNote")}>
            <SettingsButton disabled={busy()} data-storage-action="cancel-confirm" onClick={() => setConfirming(false)}>
              {translate("storage.move.cancelConfirm")}
            </SettingsButton>
            <SettingsButton primary disabled={busy()} data-storage-action="confirm" onClick={() => void confirmMove()}>
              {translate("storage.move.confirmMove")}
            </SettingsButton>
          </SettingsRow>
        </Show>
      </Show>
    </SettingsCard>
  );

  return (
    <div data-storage-section="">
      <SettingsSection title={translate("storage.title")} actions={
          <SettingsButton data-storage-reload="" onClick={() => void reload()}>
            {translate("storage.reload")}
          </SettingsButton>
        } testId="storage">
        <Choose>
          <Match when={loadError()}>
            <SettingsCard>
              <ErrorRow message={loadError()} onRetry={() => void reload()} />
            </SettingsCard>
          </Match>
          <Match when={!status()}>
            <SettingsCard>
              <LoadingRow />
            </SettingsCard>
          </Match>
          <Match when={status()}>{body()}</Match>
        </Choose>
      </SettingsSection>
      <section class="mb-6" data-settings-block="storage-advanced">
        <button
          type="button"
          class="mb-2 flex items-center gap-1 text-sm text-muted hover:text-fg"
          aria-expanded={advancedOpen()}
          data-storage-advanced-toggle=""
          onClick={() => setAdvancedOpen(!advancedOpen())}
        >
          <ChevronDown size={14} class={advancedOpen() ? "" : "-rotate-90"} aria-hidden="true" />
          {translate("storage.advanced.toggle")}
        </button>
        <Show when={advancedOpen()}>
          <SettingsCard>
            <SettingsRow label={translate("storage.advanced.app")}>
              <Show when={apps().length > 0} fallback={<span class="text-xs text-muted">{translate("storage.advanced.noApps")}</span>}>
                <Dropdown
                  value={selectedApp()}
                  label={translate("storage.advanced.app")}
                  options={apps().map((app) => ({ value: app.id, label: app.label }))}
                  onChange={(id) => {
                    setSelectedApp(id);
                    setTypedId("");
                  }}
                  class="max-w-[18rem]"
                />
              </Show>
            </SettingsRow>
            <SettingsRow label={translate("storage.advanced.clearCache")} tip={translate("storage.advanced.clearCacheHint")}>
              <SettingsButton disabled={busy() || !selectedApp()} data-storage-action="clear-cache" onClick={() => void appAction("cache")}>
                {translate("storage.advanced.clearCache")}
              </SettingsButton>
            </SettingsRow>
            <SettingsRow label={translate("storage.advanced.purge")} tip={translate("storage.advanced.purgeHint")}>
              <TextInput value={typedId()} monospace class="w-44" label={translate("storage.advanced.purgePlaceholder")} placeholder={translate("storage.advanced.purgePlaceholder")} onInput={setTypedId} />
              <SettingsButton danger disabled={busy() || !selectedApp() || typedId() !== selectedApp()} data-storage-action="purge" onClick={() => void appAction("purge")}>
                {translate("storage.advanced.purgeAction")}
              </SettingsButton>
            </SettingsRow>
          </SettingsCard>
        </Show>
      </section>
    </div>
  );
}
