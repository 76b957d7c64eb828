// The window's image viewer, mounted once: the picture over a dark backdrop, previous and next
// for a list (arrow keys wrap around), Escape or a click beside the picture closes it, and a
// right click on a picture with a local file opens that file's menu.
import { createEffect, onCleanup, Show, type JSX } from "solid-js";
import ChevronLeft from "lucide-solid/icons/chevron-left";
import ChevronRight from "lucide-solid/icons/chevron-right";
import X from "lucide-solid/icons/x";
import { translate } from "../../foundation/i18n/translate";
import { showFileLinkMenu } from "../links/fileLinkMenu";
import { closeImageLightbox, imageLightboxState, stepImageLightbox } from "./lightbox";

const NAV_BUTTON =
  "absolute top-1/2 -translate-y-1/2 rounded-full bg-black/50 p-2 text-white/90 hover:bg-black/70 hover:text-white focus-visible:outline focus-visible:outline-2 focus-visible:outline-white/70";

export function ImageLightbox(): JSX.Element {
  createEffect(() => {
    const state = imageLightboxState();
    if (!state) return;
    const several = state.items.length > 1;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        closeImageLightbox();
      } else if (several && (event.key === "ArrowLeft" || event.key === "ArrowRight")) {
        event.preventDefault();
        stepImageLightbox(event.key === "ArrowLeft" ? -1 : 1);
      }
    };
    document.addEventListener("keydown", onKey);
    onCleanup(() => document.removeEventListener("keydown", onKey));
  });

  const stop = (event: MouseEvent, action: () => void) => {
    event.stopPropagation();
    action();
  };

  return (
    <Show when={imageLightboxState()}>
      {(state) => {
        const item = () => state().items[state().index]!;
        const several = () => state().items.length > 1;
        return (
          <div
            class="fixed inset-0 z-[930] flex flex-col items-center justify-center bg-black/85"
            role="dialog"
            aria-modal="true"
            aria-label={translate("session.lightbox.label")}
            data-testid="image-lightbox"
            onClick={closeImageLightbox}
          >
            <img
              src={item().url}
              alt={item().name ?? ""}
              class="max-h-[88vh] max-w-[92vw] select-none rounded object-contain shadow-2xl"
              draggable={false}
              data-testid="lightbox-image"
              onClick={(event) => event.stopPropagation()}
              onContextMenu={(event) => {
                const path = item().path;
                if (!path) return;
                event.preventDefault();
                showFileLinkMenu(path, event.clientX, event.clientY);
              }}
            />
            <Show when={several() || item().name}>
              <p
                class="mt-3 max-w-[92vw] truncate text-sm text-white/80"
                data-testid="lightbox-caption"
                onClick={(event) => event.stopPropagation()}
              >
                <Show when={several()}>
                  <span class="tabular-nums">{`${state().index + 1} / ${state().items.length}`}</span>
                </Show>
                <Show when={several() && item().name}>
                  <span class="mx-2 text-white/40">·</span>
                </Show>
                <Show when={item().name}>
                  <span>{item().name}</span>
                </Show>
              </p>
            </Show>
            <Show when={several()}>
              <button
                type="button"
                class={`${NAV_BUTTON} left-4`}
                aria-label={translate("session.lightbox.prev")}
                onClick={(event) => stop(event, () => stepImageLightbox(-1))}
              >
                <ChevronLeft class="h-6 w-6" aria-hidden="true" />
              </button>
              <button
                type="button"
                class={`${NAV_BUTTON} right-4`}
                aria-label={translate("session.lightbox.next")}
                onClick={(event) => stop(event, () => stepImageLightbox(1))}
              >
                <ChevronRight class="h-6 w-6" aria-hidden="true" />
              </button>
            </Show>
            <button
              type="button"
              class="absolute right-4 top-4 rounded-full bg-black/50 p-2 text-white/90 hover:bg-black/70 hover:text-white"
              aria-label={translate("session.lightbox.close")}
              onClick={(event) => stop(event, closeImageLightbox)}
            >
              <X class="h-5 w-5" aria-hidden="true" />
            </button>
          </div>
        );
      }}
    </Show>
  );
}
