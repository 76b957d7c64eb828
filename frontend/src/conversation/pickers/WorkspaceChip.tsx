// The composer's workspace chip: shows the current folder, switches between recent folders,
// drops recents, and browses for a folder with the system picker or the built-in browser.
import ArrowLeft from "lucide-solid/icons/arrow-left";
import Check from "lucide-solid/icons/check";
import CornerLeftUp from "lucide-solid/icons/corner-left-up";
import Folder from "lucide-solid/icons/folder";
import Lock from "lucide-solid/icons/lock";
import TriangleAlert from "lucide-solid/icons/triangle-exclamation-point";
import X from "lucide-solid/icons/x";
import { createEffect, createSignal, For, on, onCleanup, Show, type JSX } from "solid-js";
import { isDesktopRuntime, pickWorkspaceFolder } from "../../foundation/bridge";
import { detectPlatform, type WindowPlatform } from "../../foundation/chrome/platform";
import { AgentApiError, readFolderListing, type FolderListing } from "../../foundation/engine";
import { translate } from "../../foundation/i18n";
import { Popover, showToast } from "../../foundation/ui";
import { workspaceStoreSeam } from "../seams";
import { CHIP_LEVELS, chipShowsIcon, recentWorkspaceRows, workspaceChipText } from "./workspaceChipText";

export interface WorkspaceChipFit {
  level: number;
  tight?: boolean;
  hideWorkspace?: boolean;
}

export interface WorkspaceChipProps {
  /** Locks the chip to this path. */
  overrideWorkspace?: string;
  fit?: WorkspaceChipFit;
  /** Receives the chip's widths at the four fit levels. */
  onFitWidths?: (widths: number[]) => void;
  /** The platform whose separators the chip writes (the host's by default). */
  platform?: WindowPlatform;
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

function ChipFace(props: { text: string; level: number; tight?: boolean; warn?: boolean; locked?: boolean }): JSX.Element {
  return (
    <span class={`inline-flex min-w-0 items-center ${props.tight ? "gap-1" : "gap-1.5"}`}>
      <Show when={chipShowsIcon(props.level)}>
        <Folder size={14} class="shrink-0" />
      </Show>
      <span class="truncate">{props.text}</span>
      <Show when={props.locked}>
        <Lock size={12} class="shrink-0" />
      </Show>
      <Show when={props.warn}>
        <TriangleAlert size={12} class="shrink-0 text-warning" data-testid="workspace-chip-warning" />
      </Show>
    </span>
  );
}

export function WorkspaceChip(props: WorkspaceChipProps): JSX.Element {
  const store = () => workspaceStoreSeam.get();
  const platform = () => props.platform ?? detectPlatform();
  const path = () => props.overrideWorkspace ?? store().current() ?? "";
  const level = () => props.fit?.level ?? 0;
  const text = (at: number) => workspaceChipText(path(), at, platform());
  const chipClassWith = (tight: boolean | undefined) =>
    `inline-flex h-7 max-w-[240px] items-center rounded-md text-xs text-muted hover:bg-panel-2 hover:text-fg ${tight ? "px-1.5" : "px-2"}`;
  const chipClass = () => chipClassWith(props.fit?.tight);

  const [open, setOpen] = createSignal(false);
  const [error, setError] = createSignal<string | null>(null);
  const [switching, setSwitching] = createSignal(false);
  const [browsing, setBrowsing] = createSignal(false);
  const [listing, setListing] = createSignal<FolderListing | null>(null);
  const [listingLoading, setListingLoading] = createSignal(false);
  const [listingError, setListingError] = createSignal<string | null>(null);
  let listSeq = 0;

  const onOpenChange = (next: boolean) => {
    setOpen(next);
    if (next) void store().refreshWorkspaces().catch(() => undefined);
    else {
      setError(null);
      setBrowsing(false);
    }
  };

  async function switchTo(target: string): Promise<void> {
    if (switching()) return;
    setSwitching(true);
    setError(null);
    try {
      await store().switchWorkspace(target);
      showToast(translate("workspace.switched"), "success");
      onOpenChange(false);
    } catch (failure) {
      setError(failure instanceof AgentApiError && failure.code === "workspace.invalid" ? translate("workspace.invalid") : messageOf(failure));
    } finally {
      setSwitching(false);
    }
  }

  async function listFolder(target: string): Promise<void> {
    const seq = ++listSeq;
    setBrowsing(true);
    setListingLoading(true);
    setListingError(null);
    try {
      const answer = await readFolderListing(target);
      if (seq === listSeq) setListing(answer);
    } catch (failure) {
      if (seq === listSeq) setListingError(messageOf(failure));
    } finally {
      if (seq === listSeq) setListingLoading(false);
    }
  }

  async function browse(): Promise<void> {
    const start = path() || "/";
    if (!isDesktopRuntime()) return listFolder(start);
    const chosen = await pickWorkspaceFolder(path() || null);
    if (typeof chosen === "string") return switchTo(chosen);
    if (chosen === null) return; // cancelled
    showToast(translate("workspace.nativePickFailed"), "error");
    return listFolder(start);
  }

  async function remove(target: string): Promise<void> {
    try {
      await store().removeRecent(target);
    } catch (failure) {
      showToast(messageOf(failure), "error");
    }
  }

  // Off-screen copies at every fit level, measured for the toolbar's fitting. Each is drawn as
  // its level is shown (the first with normal spacing, the others tight) and never as the chip
  // is fitted now: a copy that followed the current fit would change width with it, report new
  // widths, refit, and so on every frame for as long as the row sits near a level's edge.
  const measureClass = (at: number) => chipClassWith(at >= 1);
  let measureBox: HTMLSpanElement | undefined;
  createEffect(
    on(path, () => {
      if (!props.onFitWidths || !measureBox || typeof ResizeObserver === "undefined") return;
      let frame = 0;
      const report = () => {
        cancelAnimationFrame(frame);
        frame = requestAnimationFrame(() => {
          const widths = [...measureBox!.children].map((child) => (child as HTMLElement).getBoundingClientRect().width);
          if (widths.length === CHIP_LEVELS.length && widths.every((width) => width > 0)) props.onFitWidths?.(widths);
        });
      };
      const observer = new ResizeObserver(report);
      for (const child of measureBox.children) observer.observe(child);
      report();
      onCleanup(() => {
        observer.disconnect();
        cancelAnimationFrame(frame);
      });
    }),
  );

  const measured = (
    <span ref={measureBox} aria-hidden="true" class="pointer-events-none invisible absolute left-0 top-0 flex h-0 overflow-hidden whitespace-nowrap">
      <For each={CHIP_LEVELS}>
        {(at) => (
          <span class={measureClass(at)}>
            <ChipFace text={text(at)} level={at} tight={at >= 1} />
          </span>
        )}
      </For>
    </span>
  );

  if (props.overrideWorkspace !== undefined) {
    return (
      <span class="relative inline-flex" hidden={props.fit?.hideWorkspace}>
        <span
          class={chipClass()}
          title={`${props.overrideWorkspace} — ${translate("workspace.lockedTip")}`}
          aria-label={translate("workspace.lockedTip")}
          data-testid="workspace-chip"
        >
          <ChipFace text={text(level())} level={level()} tight={props.fit?.tight} locked />
        </span>
        {measured}
      </span>
    );
  }

  const rows = () => recentWorkspaceRows(store().current(), store().recents(), platform());

  return (
    <span class="relative inline-flex" hidden={props.fit?.hideWorkspace}>
      <Popover
        open={open()}
        onOpenChange={onOpenChange}
        minPanelHeight={220}
        panelClass="w-[360px] min-h-[220px]"
        trigger={(_, toggle) => (
          <button type="button" class={chipClass()} title={path() || "—"} data-testid="workspace-chip" onClick={toggle}>
            <ChipFace text={text(level())} level={level()} tight={props.fit?.tight} warn={store().loadFailed()} />
          </button>
        )}
      >
        {() => (
          <div class="flex max-h-[420px] flex-col gap-1 p-1 text-xs" data-testid="workspace-popover">
            <Show
              when={browsing()}
              fallback={
                <>
                  <div class="px-2 py-1 text-muted">{translate("workspace.recents")}</div>
                  <For each={rows()}>
                    {(row) => (
                      <div class="group flex items-center gap-1 rounded-md hover:bg-panel-2" data-testid="workspace-recent">
                        <button
                          type="button"
                          class="flex min-w-0 flex-1 items-center gap-1.5 px-2 py-1.5 text-left"
                          title={row.path}
                          disabled={switching()}
                          onClick={() => !row.isCurrent && void switchTo(row.path)}
                        >
                          <span class="truncate">{workspaceChipText(row.path, 0, platform())}</span>
                          <Show when={row.isCurrent}>
                            <Check size={12} class="shrink-0 text-accent" />
                            <span class="shrink-0 rounded bg-accent-soft px-1 text-[10px] text-accent">{translate("workspace.currentBadge")}</span>
                          </Show>
                        </button>
                        <Show when={!row.isCurrent}>
                          <button
                            type="button"
                            class="mr-1 rounded p-1 text-muted opacity-60 hover:bg-panel-3 hover:text-fg group-hover:opacity-100"
                            title={translate("workspace.remove")}
                            aria-label={translate("workspace.remove")}
                            onClick={() => void remove(row.path)}
                          >
                            <X size={12} />
                          </button>
                        </Show>
                      </div>
                    )}
                  </For>
                  <div class="my-1 h-px bg-panel-3" />
                  <button type="button" class="rounded-md px-2 py-1.5 text-left hover:bg-panel-2" disabled={switching()} onClick={() => void browse()}>
                    {translate("workspace.browse")}
                  </button>
                </>
              }
            >
              <div class="flex items-center gap-1.5 px-1 py-1" data-testid="workspace-browser">
                <button type="button" class="rounded p-1 hover:bg-panel-2" title={translate("common.back")} aria-label={translate("common.back")} onClick={() => setBrowsing(false)}>
                  <ArrowLeft size={14} />
                </button>
                <span class="truncate font-medium" title={listing()?.path}>{listing()?.path ?? ""}</span>
              </div>
              <div class="flex max-h-[260px] flex-col overflow-y-auto">
                <Show when={listing()?.parent}>
                  {(parent) => (
                    <button type="button" class="flex items-center gap-1.5 rounded-md px-2 py-1.5 text-left hover:bg-panel-2" onClick={() => void listFolder(parent())}>
                      <CornerLeftUp size={12} /> {translate("workspace.parentDir")}
                    </button>
                  )}
                </Show>
                <Show when={!listingLoading()} fallback={<div class="px-2 py-1.5 text-muted">…</div>}>
                  <Show when={!listingError()} fallback={<div class="px-2 py-1.5 text-danger">{listingError()}</div>}>
                    <For each={listing()?.dirs ?? []} fallback={<div class="px-2 py-1.5 text-muted">{translate("workspace.dirsEmpty")}</div>}>
                      {(dir) => (
                        <button type="button" class="flex items-center gap-1.5 rounded-md px-2 py-1.5 text-left hover:bg-panel-2" title={dir.path} onClick={() => void listFolder(dir.path)}>
                          <Folder size={12} class="shrink-0" />
                          <span class="truncate">{dir.name}</span>
                        </button>
                      )}
                    </For>
                  </Show>
                </Show>
              </div>
              <button
                type="button"
                class="mt-1 rounded-md bg-accent px-2 py-1.5 text-accent-fg disabled:opacity-50"
                disabled={switching() || listingLoading() || !listing()?.path}
                onClick={() => listing() && void switchTo(listing()!.path)}
              >
                {translate("workspace.browseHere")}
              </button>
            </Show>
            <Show when={error()}>
              <div class="px-2 py-1 text-danger" role="alert" data-testid="workspace-error">
                {error()}
              </div>
            </Show>
          </div>
        )}
      </Popover>
      {measured}
    </span>
  );
}
