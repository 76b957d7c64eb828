// The frame of full pages over the workspace (settings, profile): a way back to the agent's
// content, an optional header, and the page's content. While any such page is mounted the window
// is told that a standalone main view shows.
import ArrowLeft from "lucide-solid/icons/arrow-left";
import { onCleanup, onMount, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { isPointInOverlay } from "../../foundation/ui";

export interface WorkbenchPageProps {
  title: string;
  subtitle?: string;
  icon?: JSX.Element;
  hideHeader?: boolean;
  width?: string;
  frameClass?: string;
  contentClass?: string;
  children: JSX.Element;
}

let mountedPages = 0;
let announced: boolean | null = null;

/** Tells the window whether a standalone page shows, decided once the mounts of this tick settle. */
function announceStandalone(): void {
  queueMicrotask(() => {
    const standalone = mountedPages > 0;
    if (announced === standalone) return;
    announced = standalone;
    window.dispatchEvent(new CustomEvent("zuvi:standaloneMainView", { detail: { standalone } }));
  });
}

export function returnToAgentContent(): void {
  window.dispatchEvent(new CustomEvent("zuvi:return-to-agent-content"));
}

/** A modal dialog is open somewhere in the window (Escape belongs to it then). */
const dialogOpen = () => document.querySelector("[aria-modal='true'], dialog[open]") !== null;

export function WorkbenchPage(props: WorkbenchPageProps): JSX.Element {
  onMount(() => {
    mountedPages += 1;
    announceStandalone();
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented || dialogOpen()) return;
      returnToAgentContent();
    };
    document.addEventListener("keydown", onKeyDown);
    onCleanup(() => {
      document.removeEventListener("keydown", onKeyDown);
      mountedPages -= 1;
      announceStandalone();
    });
  });

  return (
    <div
      class={`tovu-workbench-page flex h-full min-h-0 flex-col overflow-auto bg-canvas text-fg ${props.frameClass ?? ""}`}
      aria-label={props.hideHeader ? props.title : undefined}
      role={props.hideHeader ? "region" : undefined}
      data-testid="workbench-page"
      onPointerDown={(event) => {
        // Only the background itself: a press inside the content or an overlay stays there.
        const target = event.target as Element;
        const background = target === event.currentTarget || target.classList?.contains("tovu-workbench-frame");
        if (event.button !== 0 || !background) return;
        if (isPointInOverlay(event.clientX, event.clientY)) return;
        returnToAgentContent();
      }}
    >
      <div class={`tovu-workbench-frame tovu-workbench-frame--${props.width ?? "full"} mx-auto flex w-full min-h-0 flex-1 flex-col gap-4 px-6 py-4`}>
        <div>
          <button
            type="button"
            class="inline-flex h-8 items-center gap-1.5 rounded-md px-2 text-xs text-muted hover:bg-panel-2 hover:text-fg"
            onClick={returnToAgentContent}
          >
            <ArrowLeft size={14} aria-hidden="true" />
            {translate("workbench.backToApp")}
          </button>
        </div>
        <Show when={!props.hideHeader}>
          <header class="flex items-center gap-3">
            <Show when={props.icon}>
              <span class="flex h-9 w-9 items-center justify-center rounded-lg bg-panel-2 text-accent">{props.icon}</span>
            </Show>
            <div class="min-w-0">
              <h1 class="truncate text-base font-semibold">{props.title}</h1>
              <Show when={props.subtitle}>
                <p class="truncate text-xs text-muted">{props.subtitle}</p>
              </Show>
            </div>
          </header>
        </Show>
        <div class={`min-h-0 flex-1 ${props.contentClass ?? ""}`}>{props.children}</div>
      </div>
    </div>
  );
}
