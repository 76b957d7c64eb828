// Binds the current workspace's project memory to a shared memory bank (or unbinds it).
import Check from "lucide-solid/icons/check";
import Database from "lucide-solid/icons/database";
import { createEffect, createSignal, For, on, onMount, Show, type JSX } from "solid-js";
import { agentApi } from "../../foundation/engine";
import { translate } from "../../foundation/i18n";
import { Popover, showToast } from "../../foundation/ui";
import { dependencyStoreSeam, userNameCacheSeam, workspaceStoreSeam } from "../seams";

export interface BindableBank {
  id: string;
  mission?: string;
  /** The user who shared the bank; absent for the user's own banks. */
  owner?: string;
}

export interface MemoryBindingPickerProps {
  panelClass?: string;
  hideTrigger?: boolean;
  open?: boolean;
  onOpenChange?: (open: boolean) => void;
  /** The bound bank's display name, or null, whenever it changes (the composer's "+" menu). */
  onBoundName?: (name: string | null) => void;
}

const afterColon = (id: string) => (id.includes(":") ? id.slice(id.indexOf(":") + 1) : id);

/** A bank's mission when known, else its id after the first ":". */
export function bankDisplayName(id: string, banks: readonly BindableBank[]): string {
  const mission = banks.find((bank) => bank.id === id)?.mission;
  return mission || afterColon(id);
}

/** The user's own shared banks, then the banks others share with the user. */
export function bindableBanks(answer: unknown): BindableBank[] {
  const record = (answer ?? {}) as { banks?: unknown; shared?: unknown };
  const own = (Array.isArray(record.banks) ? record.banks : []) as Array<{ id?: unknown; kind?: unknown; mission?: unknown }>;
  const shared = (Array.isArray(record.shared) ? record.shared : []) as Array<{ id?: unknown; mission?: unknown; owner?: unknown }>;
  const mission = (value: unknown) => (typeof value === "string" ? value : undefined);
  return [
    ...own.filter((bank) => bank.kind === "shared" && typeof bank.id === "string").map((bank) => ({ id: bank.id as string, mission: mission(bank.mission) })),
    ...shared
      .filter((bank) => typeof bank.id === "string")
      .map((bank) => ({ id: bank.id as string, mission: mission(bank.mission), ...(typeof bank.owner === "string" ? { owner: bank.owner } : {}) })),
  ];
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

function OwnerName(props: { userId: string }): JSX.Element {
  const cache = userNameCacheSeam.get();
  const [name, setName] = createSignal(cache.cachedName(props.userId) ?? props.userId);
  void cache.fetchName(props.userId).then(
    (fetched) => fetched && setName(fetched),
    () => undefined,
  );
  return <span title={props.userId}>{name()}</span>;
}

export function MemoryBindingPicker(props: MemoryBindingPickerProps): JSX.Element {
  const dependencies = () => dependencyStoreSeam.get();
  const [bound, setBound] = createSignal<string | null>(null);
  const [banks, setBanks] = createSignal<BindableBank[]>([]);
  const [loaded, setLoaded] = createSignal(false);
  const [readFailed, setReadFailed] = createSignal(false);
  const [binding, setBinding] = createSignal(false);
  const [internalOpen, setInternalOpen] = createSignal(false);
  const isOpen = () => props.open ?? internalOpen();

  async function readBinding(): Promise<void> {
    try {
      const answer = (await agentApi.memoryBinding!()) as { bank?: unknown } | null;
      setBound(typeof answer?.bank === "string" && answer.bank ? answer.bank : null);
      setReadFailed(false);
    } catch {
      setReadFailed(true);
    }
  }

  async function readPanel(): Promise<void> {
    try {
      const [, answer] = await Promise.all([readBinding(), agentApi.memoryBanks!()]);
      setBanks(bindableBanks(answer));
      setLoaded(true);
    } catch (failure) {
      showToast(messageOf(failure), "error");
    }
  }

  onMount(() => dependencies().startDependencyStore());
  createEffect(on(() => workspaceStoreSeam.get().current(), () => void readBinding()));
  createEffect(() => props.onBoundName?.(bound() ? bankDisplayName(bound()!, banks()) : null));

  const setOpen = (next: boolean) => {
    if (props.open === undefined) setInternalOpen(next);
    props.onOpenChange?.(next);
  };
  createEffect(on(isOpen, (open) => open && void readPanel(), { defer: false }));

  async function bind(bank: string | null, close: () => void): Promise<void> {
    if (binding()) return;
    setBinding(true);
    try {
      const answer = (await agentApi.putMemoryBinding!(bank)) as { bank?: unknown } | null;
      const next = typeof answer?.bank === "string" && answer.bank ? answer.bank : null;
      setBound(next);
      showToast(
        next ? translate("workspace.binding.bound", { bank: bankDisplayName(next, banks()) }) : translate("workspace.binding.unbound"),
        "success",
      );
      close();
    } catch (failure) {
      showToast(messageOf(failure), "error");
    } finally {
      setBinding(false);
    }
  }

  const readiness = () => dependencies().memoryReadiness();
  const preparing = () => readiness()?.state === "pending" || readiness()?.state === "downloading";
  const tip = () => {
    if (preparing()) {
      const percent = readiness()!.percent;
      return percent >= 0 ? translate("home.embedAssets.iconTipPercent", { percent }) : translate("home.embedAssets.iconTip");
    }
    if (readFailed()) return translate("workspace.binding.tipError");
    const current = bound();
    return current ? translate("workspace.binding.tipBound", { bank: bankDisplayName(current, banks()) }) : translate("workspace.binding.tipUnbound");
  };

  return (
    <Popover
      open={isOpen()}
      onOpenChange={setOpen}
      panelClass={`w-[300px] ${props.panelClass ?? ""}`}
      trigger={(_, toggle) => (
        <Show when={!props.hideTrigger} fallback={<span />}>
          <button
            type="button"
            class={`inline-flex h-7 max-w-[200px] items-center gap-1 rounded-md px-2 text-xs hover:bg-panel-2 ${
              readFailed() ? "text-warning" : bound() ? "text-accent" : "text-muted hover:text-fg"
            }`}
            title={tip()}
            data-testid="memory-binding-trigger"
            onClick={toggle}
          >
            <Database size={14} class={`shrink-0 ${preparing() ? "animate-spin" : ""}`} />
            <span class="truncate">{bound() ? bankDisplayName(bound()!, banks()) : translate("workspace.binding.bind")}</span>
          </button>
        </Show>
      )}
    >
      {(close) => (
        <div class="flex flex-col gap-1 p-1 text-xs" data-testid="memory-binding-panel">
          <div class="px-2 py-1 font-medium text-muted">{translate("workspace.binding.selectBank")}</div>
          <Show when={loaded()} fallback={<div class="px-2 py-1.5 text-muted">…</div>}>
            <For each={banks()} fallback={<div class="px-2 py-1.5 text-muted">{translate("workspace.binding.noSharedBanks")}</div>}>
              {(bank) => (
                <button
                  type="button"
                  class="flex items-start gap-2 rounded-md px-2 py-1.5 text-left hover:bg-panel-2 disabled:opacity-50"
                  disabled={binding()}
                  data-testid="memory-bank"
                  onClick={() => void bind(bank.id, close)}
                >
                  <span class="flex min-w-0 flex-1 flex-col">
                    <span class="truncate font-medium">{afterColon(bank.id)}</span>
                    <Show when={bank.mission}>
                      <span class="truncate text-muted">{bank.mission}</span>
                    </Show>
                    <Show when={bank.owner}>
                      {(owner) => (
                        <span class="truncate text-muted">
                          {translate("settings.memory.hs.banks.sharedFrom")} <OwnerName userId={owner()} />
                        </span>
                      )}
                    </Show>
                  </span>
                  <Show when={bound() === bank.id}>
                    <Check size={12} class="mt-0.5 shrink-0 text-accent" />
                  </Show>
                </button>
              )}
            </For>
          </Show>
          <Show when={bound()}>
            <button type="button" class="rounded-md px-2 py-1.5 text-left text-danger hover:bg-panel-2 disabled:opacity-50" disabled={binding()} onClick={() => void bind(null, close)}>
              {translate("workspace.binding.unbind")}
            </button>
          </Show>
        </div>
      )}
    </Popover>
  );
}
