// The row of attachments above a composer: a thumbnail or file icon per attachment with its
// remove button, a warning on pictures the chosen model cannot see, and a spinner while uploads
// are still being prepared.
import { For, Show, type JSX } from "solid-js";
import FileIcon from "lucide-solid/icons/file";
import LoaderCircle from "lucide-solid/icons/loader-circle";
import TriangleAlert from "lucide-solid/icons/triangle-exclamation-point";
import X from "lucide-solid/icons/x";
import { isImageMime } from "../../foundation/attachments";
import { translate } from "../../foundation/i18n/translate";
import { AttachmentImage } from "./AttachmentImage";
import type { PromptAttachment } from "./types";

export interface AttachmentChipsProps {
  attachments: readonly PromptAttachment[];
  /** Uploads still in progress. */
  pending: number;
  visionUnsupported?: boolean;
  remove: (index: number) => void;
}

export function AttachmentChips(props: AttachmentChipsProps): JSX.Element {
  return (
    <Show when={props.attachments.length > 0 || props.pending > 0}>
      <div class="flex flex-wrap items-center gap-1.5 px-2 pt-2" data-testid="attachment-chips">
        <For each={props.attachments}>
          {(attachment, index) => {
            const name = () => attachment.name || "file";
            return (
              <div
                class="flex max-w-[220px] items-center gap-1.5 rounded-md bg-elevated py-1 pl-1 pr-1 text-xs text-fg ring-1 ring-white/5"
                data-testid="attachment-chip"
              >
                <Show
                  when={isImageMime(attachment.mime)}
                  fallback={<FileIcon class="h-6 w-6 shrink-0 p-1 text-muted" aria-hidden="true" />}
                >
                  <span class="relative h-6 w-6 shrink-0">
                    <AttachmentImage
                      attachment={attachment}
                      class="h-6 w-6 rounded object-cover"
                      placeholder={<span class="block h-6 w-6 rounded bg-canvas" />}
                      interactive
                    />
                    <Show when={props.visionUnsupported}>
                      <span
                        class="absolute -right-1 -top-1 rounded-full bg-elevated text-warning"
                        title={translate("sketchpad.visionUnsupported")}
                        data-testid="vision-warning"
                      >
                        <TriangleAlert class="h-3 w-3" aria-label={translate("sketchpad.visionUnsupported")} />
                      </span>
                    </Show>
                  </span>
                </Show>
                <span class="min-w-0 truncate" title={name()}>
                  {name()}
                </span>
                <button
                  type="button"
                  class="shrink-0 rounded p-0.5 text-muted hover:bg-canvas hover:text-fg"
                  aria-label={`${translate("home.attachRemove")} ${name()}`}
                  onClick={() => props.remove(index())}
                >
                  <X class="h-3.5 w-3.5" aria-hidden="true" />
                </button>
              </div>
            );
          }}
        </For>
        <Show when={props.pending > 0}>
          <span class="flex items-center gap-1 text-xs text-muted" role="status">
            <LoaderCircle class="h-3.5 w-3.5 animate-spin" aria-hidden="true" />
            {translate("home.attachUploading")}
          </span>
        </Show>
      </div>
    </Show>
  );
}
