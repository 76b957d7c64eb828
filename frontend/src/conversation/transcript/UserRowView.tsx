// A user message: a command card for slash commands, else a bubble with its badges, its Markdown
// text, its attachments and labels; a failed message offers retry and delete; a settled one shows
// copy, branch and roll back on hover.
import { createMemo, createSignal, For, Show, type JSX } from "solid-js";
import Check from "lucide-solid/icons/check";
import Copy from "lucide-solid/icons/copy";
import FileIcon from "lucide-solid/icons/file";
import GitBranch from "lucide-solid/icons/git-branch";
import Undo2 from "lucide-solid/icons/undo-2";
import { translate } from "../../foundation/i18n/translate";
import { Button } from "../../foundation/ui";
import { AttachmentRevealArea } from "../images/AttachmentRevealArea";
import { StoredImageView } from "../images/StoredImageView";
import type { ImageDescriptor } from "../images/scopes";
import { MarkdownView } from "../markdown/MarkdownView";
import { branchSession, rollbackSession } from "../session/manager";
import { firstTextOf, isValidImage, type SessionMessage } from "../session/records";
import { useCopyFeedback } from "./copyFeedback";
import { useTranscriptList } from "./listContext";
import { messageImageHooks } from "./messageImages";
import type { UserRow } from "./rowTypes";
import { LabelChips } from "./SimpleRows";
import { isRecord } from "../session/engineEvent";


/** The message's attachments: those the composer attached first, then its image and attachment parts. */
export function messageAttachments(message: SessionMessage | undefined): Record<string, unknown>[] {
  if (!message) return [];
  const parts = message.parts.flatMap((part) => (part.kind === "image" || part.kind === "attachment" ? [part.attachment] : []));
  return [...(message.localAttachments ?? []), ...parts].filter(isRecord);
}

function AttachmentView(props: { attachment: Record<string, unknown> }): JSX.Element {
  const name = () => (typeof props.attachment.name === "string" && props.attachment.name !== "" ? props.attachment.name : "file");
  const isImage = () => typeof props.attachment.mime === "string" && props.attachment.mime.startsWith("image/");
  const previewUrl = () => {
    const { previewUrl: preview, url } = props.attachment;
    return typeof preview === "string" ? preview : typeof url === "string" ? url : null;
  };
  const sizeKb = () => (typeof props.attachment.size === "number" ? Math.ceil(props.attachment.size / 1024) : null);
  return (
    <AttachmentRevealArea attachment={props.attachment} clickToReveal={!isImage()}>
      <Show when={isImage() && (isValidImage(props.attachment) || previewUrl())} fallback={
        <span class="flex max-w-[220px] items-center gap-1.5 rounded-md bg-panel-2 px-2 py-1 text-xs" data-attachment-chip>
          <FileIcon class="h-3.5 w-3.5 shrink-0 text-muted" aria-hidden="true" />
          <span class="min-w-0 truncate">{name()}</span>
          <Show when={sizeKb() !== null}><span class="shrink-0 text-muted">{translate("session.fileSizeKb", { size: sizeKb()! })}</span></Show>
        </span>
      }>
        <Show when={isValidImage(props.attachment)} fallback={<img src={previewUrl()!} alt={name()} class="h-16 w-16 rounded-md object-cover" />}>
          <StoredImageView image={props.attachment as unknown as ImageDescriptor} alt={name()} class="h-16 w-16 rounded-md object-cover" />
        </Show>
      </Show>
    </AttachmentRevealArea>
  );
}

function CommandCard(props: { message: SessionMessage }): JSX.Element {
  const [open, setOpen] = createSignal(false);
  const { noteToggle } = useTranscriptList();
  return (
    <div class="tovu-command-card ml-auto flex w-full max-w-[76%] flex-col rounded-lg border border-panel-3 text-sm" data-command-card>
      <button type="button" class="flex items-center gap-2 px-3 py-1.5 text-left font-mono" aria-expanded={open()} onClick={() => (noteToggle(), setOpen(!open()))}>
        <span class="text-muted">{translate("session.commandCard")}</span>
        <span class="min-w-0 truncate">{props.message.displayText}</span>
      </button>
      <Show when={open()}>
        <pre class="max-h-64 overflow-auto whitespace-pre-wrap border-t border-panel-3 px-3 py-2 text-xs">{firstTextOf(props.message)}</pre>
      </Show>
    </div>
  );
}

const ICON_SLOT = "block h-3.5 w-3.5";

/** The copy, branch and roll back buttons, shown while the row is hovered or holds the focus. Their
 * icons are drawn only once the row was first hovered or focused (`shown`): until then nothing of
 * them is seen, and a long transcript mounts thousands of user rows while it is read back. */
function HoverActions(props: { message: SessionMessage; shown: () => boolean }): JSX.Element {
  const { store } = useTranscriptList();
  const { copied, copy } = useCopyFeedback();
  const [running, setRunning] = createSignal(false);
  const blocked = () => running() || store.busy();
  const run = async (action: () => Promise<unknown>) => {
    if (blocked()) return;
    setRunning(true);
    try {
      await action();
    } finally {
      setRunning(false);
    }
  };
  const tip = (key: "session.branchTip" | "session.rollbackTip") => translate(blocked() ? "session.branchBusyTip" : key);
  const button = "rounded p-1 text-muted hover:bg-panel-2 hover:text-fg disabled:opacity-40 disabled:hover:bg-transparent";
  return (
    <div class="tovu-user-actions flex justify-end gap-0.5 opacity-0 transition-opacity group-hover:opacity-100 focus-within:opacity-100">
      <button type="button" class={button} title={translate(copied() ? "session.copied" : "session.copy")} aria-label={translate("session.copy")} onClick={() => void copy(firstTextOf(props.message))}>
        <Show when={props.shown()} fallback={<span class={ICON_SLOT} />}>
          <Show when={copied()} fallback={<Copy class={ICON_SLOT} aria-hidden="true" />}><Check class={ICON_SLOT} aria-hidden="true" /></Show>
        </Show>
      </button>
      <button type="button" class={button} title={tip("session.branchTip")} aria-label={translate("session.branch")} disabled={blocked()} onClick={() => void run(() => branchSession(store, props.message.id))}>
        <Show when={props.shown()} fallback={<span class={ICON_SLOT} />}><GitBranch class={ICON_SLOT} aria-hidden="true" /></Show>
      </button>
      <button type="button" class={button} title={tip("session.rollbackTip")} aria-label={translate("session.rollback")} disabled={blocked()} onClick={() => void run(() => rollbackSession(store, props.message.id))}>
        <Show when={props.shown()} fallback={<span class={ICON_SLOT} />}><Undo2 class={ICON_SLOT} aria-hidden="true" /></Show>
      </button>
    </div>
  );
}

/** The bubble of a user message; the pending zone shows pending messages with it too. */
export function UserBubble(props: { message: SessionMessage; children?: JSX.Element }): JSX.Element {
  const { store } = useTranscriptList();
  const text = () => firstTextOf(props.message);
  return (
    <div
      class="tovu-user-bubble ml-auto flex max-w-[76%] flex-col gap-1.5 rounded-2xl bg-panel-2 px-3.5 py-2 text-fg"
      classList={{ "opacity-55": Boolean(props.message.pending) }}
      data-user-bubble={props.message.id}
    >
      <Show when={props.message.synthetic || props.message.attribution === "agent"}>
        <div class="flex gap-1 text-[11px] text-muted">
          <Show when={props.message.synthetic}><span class="rounded bg-panel-3 px-1.5">{translate("session.userSynthetic")}</span></Show>
          <Show when={props.message.attribution === "agent"}><span class="rounded bg-panel-3 px-1.5">{translate("session.userAgentInjected")}</span></Show>
        </div>
      </Show>
      <Show when={text().trim() !== ""}>
        <MarkdownView source={text()} {...messageImageHooks(store, props.message.id)} />
      </Show>
      <Show when={messageAttachments(props.message).length > 0}>
        <div class="flex flex-wrap gap-1.5" data-user-attachments>
          <For each={messageAttachments(props.message)}>{(attachment) => <AttachmentView attachment={attachment} />}</For>
        </div>
      </Show>
      {props.children}
    </div>
  );
}

export function UserRowView(props: { row: UserRow }): JSX.Element {
  const { store } = useTranscriptList();
  const message = createMemo(() => store.useMessage(props.row.messageId), undefined, { equals: false });
  const [actionsShown, setActionsShown] = createSignal(false);
  const showActions = () => setActionsShown(true);
  return (
    <Show when={message()}>
      {(current) => (
        <div class="tovu-user-row group flex flex-col gap-1" data-user-row={props.row.messageId} onPointerEnter={showActions} onFocusIn={showActions}>
          <Show when={current().displaySource === "command" && current().displayText} fallback={<UserBubble message={current()} />}>
            <CommandCard message={current()} />
          </Show>
          <LabelChips targetId={props.row.messageId} class="justify-end" />
          <Show when={current().failed} fallback={<Show when={!current().pending}><HoverActions message={current()} shown={actionsShown} /></Show>}>
            <div class="flex items-center justify-end gap-2 text-xs text-danger" data-send-failed>
              <span>{translate("session.sendFailed")}</span>
              <Show when={current().failReason}><span class="text-muted">{current().failReason}</span></Show>
              <Button size="sm" variant="ghost" onClick={() => void store.retryPendingMessage(current().id)}>{translate("common.retry")}</Button>
              <Button size="sm" variant="ghost" onClick={() => store.removeMessage(current().id)}>{translate("common.delete")}</Button>
            </div>
          </Show>
        </div>
      )}
    </Show>
  );
}
