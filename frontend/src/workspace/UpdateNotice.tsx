// The main window's update notice: a card at the bottom right that reports checks, download
// progress, a finished download, installation and errors, and offers the next step.
import { onCleanup, onMount, Show, type JSX } from "solid-js";
import { Button } from "../foundation/ui";
import { createUpdateFlow, windowUpdateFlowDeps } from "./update/updateFlow";
import { updateBusy, updateProgressPercent } from "./update/updateStore";

const TONE_ACCENT: Record<string, string> = {
  info: "border-l-accent",
  success: "border-l-success",
  muted: "border-l-muted",
  error: "border-l-danger",
};

export default function UpdateNotice(): JSX.Element {
  const flow = createUpdateFlow(windowUpdateFlowDeps());
  onMount(() => onCleanup(flow.mount()));
  const card = flow.card;
  const percent = () => {
    const value = updateProgressPercent();
    return value === undefined ? undefined : Math.floor(value);
  };

  return (
    <div role="status" aria-live="polite" data-testid="update-notice">
      <Show when={card().visible}>
        <div
          class={`zuvi-update-notice zuvi-update-notice--${card().tone} w-[340px] max-w-[calc(100vw-40px)] rounded-[var(--ma-radius)] border border-l-4 border-panel-3 bg-elevated p-4 text-fg shadow-xl ${TONE_ACCENT[card().tone] ?? ""}`}
        >
          <p class="text-sm font-semibold" data-testid="update-notice-title">
            {card().title}
          </p>
          <p class="mt-1 text-xs text-muted" data-testid="update-notice-message">
            {card().message}
          </p>
          <Show when={card().details}>
            <p class="mt-1 line-clamp-3 text-xs text-muted">{card().details}</p>
          </Show>
          <Show when={percent() !== undefined}>
            <div
              class="mt-3 h-1.5 overflow-hidden rounded-full bg-panel-3"
              role="progressbar"
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={percent()}
            >
              <div class="h-full rounded-full bg-accent transition-[width]" style={{ width: `${percent()}%` }} />
            </div>
          </Show>
          <Show when={card().primaryLabel || card().secondaryLabel || card().skipLabel}>
            <div class="mt-3 flex flex-wrap items-center justify-end gap-2">
              <Show when={card().skipLabel}>
                <Button variant="ghost" class="mr-auto" onClick={() => flow.skip()}>
                  {card().skipLabel}
                </Button>
              </Show>
              <Show when={card().secondaryLabel}>
                <Button variant="secondary" onClick={() => void flow.secondary()}>
                  {card().secondaryLabel}
                </Button>
              </Show>
              <Show when={card().primaryLabel}>
                <Button variant="primary" disabled={updateBusy()} onClick={() => void flow.primary()}>
                  {card().primaryLabel}
                </Button>
              </Show>
            </div>
          </Show>
        </div>
      </Show>
    </div>
  );
}
