// Around a user message's attachments: "show in folder" from the context menu (or a click on a
// file chip), only for files on this machine and only over the connection they were shown with.
import { createSignal, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n/translate";
import { showToast } from "../../foundation/ui/toast";
import { openExternalTargetSeam } from "../seams/appSeams";
import { checkReveal, connectionStamp } from "./reveal";

export interface RevealableAttachment {
  path?: unknown;
  sha256?: unknown;
  assetId?: unknown;
  name?: unknown;
}

export interface AttachmentRevealAreaProps {
  attachment: RevealableAttachment;
  clickToReveal?: boolean;
  children: JSX.Element;
}

/** Shows the attachment's file in its folder, or says why it cannot. */
export async function revealAttachment(attachment: RevealableAttachment, shownWith: ReturnType<typeof connectionStamp>): Promise<boolean> {
  const check = checkReveal(attachment, shownWith);
  if (check === "connection_changed") {
    showToast(translate("session.attachment.connectionChanged"), "warning");
    return false;
  }
  if (check === "not_local") {
    showToast(translate("session.attachment.notLocal"), "warning");
    return false;
  }
  try {
    const outcome = await openExternalTargetSeam.get()("reveal", attachment.path as string);
    if (outcome && outcome.ok === false) throw new Error(outcome.error);
    return true;
  } catch {
    showToast(translate("session.attachment.revealFailed"), "error");
    return false;
  }
}

export function AttachmentRevealArea(props: AttachmentRevealAreaProps): JSX.Element {
  const shownWith = connectionStamp();
  const [menu, setMenu] = createSignal<{ x: number; y: number } | null>(null);

  function openMenu(event: MouseEvent | KeyboardEvent, target: HTMLElement): void {
    event.preventDefault();
    const rect = target.getBoundingClientRect();
    const pointer = event instanceof MouseEvent && event.clientX + event.clientY > 0;
    setMenu(pointer ? { x: (event as MouseEvent).clientX, y: (event as MouseEvent).clientY } : { x: rect.left, y: rect.bottom });
  }

  const reveal = () => {
    setMenu(null);
    void revealAttachment(props.attachment, shownWith);
  };

  return (
    <span
      class="tovu-attachment-reveal relative inline-flex"
      data-attachment-reveal=""
      tabindex="-1"
      onContextMenu={(event) => openMenu(event, event.currentTarget)}
      onKeyDown={(event) => {
        if (event.key === "ContextMenu" || (event.key === "F10" && event.shiftKey)) openMenu(event, event.currentTarget);
        if (event.key === "Escape") setMenu(null);
      }}
      onClick={(event) => {
        if (props.clickToReveal && (event.target as Element).closest("[data-file-chip]")) reveal();
      }}
    >
      {props.children}
      <Show when={menu()}>
        {(at) => (
          <div
            class="fixed z-50 min-w-40 rounded-[var(--ma-radius)] border border-muted/30 bg-elevated p-1 text-sm text-fg shadow-lg"
            style={{ left: `${at().x}px`, top: `${at().y}px` }}
            role="menu"
            onPointerLeave={() => setMenu(null)}
          >
            <button type="button" role="menuitem" class="w-full rounded px-3 py-1.5 text-left hover:bg-panel-2" onClick={reveal}>
              {translate("session.attachment.reveal")}
            </button>
          </div>
        )}
      </Show>
    </span>
  );
}
