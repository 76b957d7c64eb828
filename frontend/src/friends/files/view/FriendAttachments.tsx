// The attachments of one message in its bubble: a thumbnail or player for media that can stream,
// the name, size and status, the transfer actions, and preview, save, open and reveal (also from
// the context menu). Stream URLs load at once for ready or outgoing media.
import { createEffect, createSignal, For, on, onCleanup, Show } from "solid-js";
import { currentLanguage } from "../../../foundation/i18n";
import type { FriendMessage } from "../../workspace/records";
import {
  attachmentStateOf,
  attachmentStatusKey,
  daemonIsLoopback,
  messageAttachments,
  openLocally,
  saveAttachment,
  transferAction,
  type MessageAttachment,
  type TransferAction,
} from "../attachmentActions";
import { attachmentBytes, attachmentStreamUrl, firstFrameUrl, revokeBlobUrls, savedPathOf, type AttachmentRef, type BlobUrls } from "../attachmentStream";
import { previewKindOf } from "../fileKinds";
import { fileErrorTextKey, fileText, formatBytes, type FileTextKey } from "../fileTexts";
import { pptxSlides } from "../pptxSlides";
import { AttachmentViewer, type ViewerContent } from "./AttachmentViewer";
import { htmlPreviewDocument } from "./htmlPreview";

const ACTIVE_OUT = new Set(["hashing", "uploading", "sending", "queued", "waiting", "paused", "pending", "prepared"]);

export function FriendAttachments(props: { message: FriendMessage; onChanged: () => void }) {
  const list = () => messageAttachments(props.message.attachments);
  const blobs: BlobUrls = new Map();
  onCleanup(() => revokeBlobUrls(blobs));
  return (
    <ul class="fc-attachments">
      <For each={list()}>{(attachment) => <AttachmentCard message={props.message} attachment={attachment} blobs={blobs} onChanged={props.onChanged} />}</For>
    </ul>
  );
}

function AttachmentCard(props: { message: FriendMessage; attachment: MessageAttachment; blobs: BlobUrls; onChanged: () => void }) {
  const language = () => currentLanguage();
  const t = (key: FileTextKey) => fileText(language(), key);
  const out = () => props.message.direction === "out";
  const ref = (): AttachmentRef => ({ request: props.message.requestId ?? "", attachment: props.attachment.id, direction: out() ? "out" : "in", size: props.attachment.size });
  const state = () => attachmentStateOf(props.message.attachmentStates, props.attachment.id);
  const kind = () => previewKindOf(props.attachment);
  const [url, setUrl] = createSignal<string | null>(null);
  const [saved, setSaved] = createSignal(Boolean(savedPathOf(ref())));
  const [problem, setProblem] = createSignal<FileTextKey | null>(null);
  const [viewer, setViewer] = createSignal<ViewerContent | null>(null);
  const [menu, setMenu] = createSignal<{ x: number; y: number } | null>(null);
  const media = () => kind() === "image" || kind() === "video" || kind() === "audio";
  const streamable = () => media() && Boolean(props.message.requestId) && (out() || state().state === "ready");
  const previewable = () => kind() !== "other";
  const loopback = daemonIsLoopback();

  createEffect(
    on([streamable, () => state().state], ([able]) => {
      if (!able || url()) return;
      void attachmentStreamUrl(ref(), props.blobs).then((found) => found && setUrl(found));
    }),
  );

  async function run(work: () => Promise<unknown>): Promise<void> {
    setProblem(null);
    try {
      await work();
    } catch (failure) {
      setProblem(fileErrorTextKey(failure));
    }
  }
  const transfer = (action: TransferAction) => run(async () => {
    await transferAction(action, ref());
    props.onChanged();
  });
  const save = () => run(async () => {
    if ((await saveAttachment(ref(), props.attachment.name, language(), props.blobs)) && savedPathOf(ref())) setSaved(true);
  });

  const preview = () => run(async () => {
    const name = props.attachment.name.toLowerCase();
    if (media()) {
      const found = url() ?? (await attachmentStreamUrl(ref(), props.blobs, true));
      if (!found) throw new Error("friend_attachment_not_found");
      setUrl(found);
      setViewer({ kind: kind() as "image" | "video" | "audio", url: found });
    } else if (kind() === "html") {
      setViewer({ kind: "html", document: htmlPreviewDocument(await attachmentBytes(ref(), props.blobs)) });
    } else if (name.endsWith(".ppt")) {
      setViewer({ kind: "hint", text: t("legacyPptHint") });
    } else if (name.endsWith(".pptx")) {
      setViewer({ kind: "slides", slides: await pptxSlides(await attachmentBytes(ref(), props.blobs)) });
    }
  });

  const status = () => attachmentStatusKey({ direction: props.message.direction ?? "", kind: props.message.kind, state: state(), saved: saved() });
  const received = () => {
    const bytes = state().receivedBytes;
    return state().state === "receiving" && typeof bytes === "number" ? ` ${formatBytes(bytes)} / ` : " ";
  };

  const closeMenu = () => setMenu(null);
  createEffect(() => {
    if (!menu()) return;
    const away = () => closeMenu();
    document.addEventListener("click", away, { once: true });
    onCleanup(() => document.removeEventListener("click", away));
  });

  return (
    <li
      class="fc-attachment"
      data-attachment-id={props.attachment.id}
      data-preview-kind={kind()}
      data-state={state().state ?? ""}
      onContextMenu={(event) => {
        event.preventDefault();
        setMenu({ x: event.clientX, y: event.clientY });
      }}
    >
      <Show when={url() && kind() === "image"}>
        <button type="button" class="fc-attachment-thumb" title={t("preview")} onClick={() => void preview()}>
          <img src={url()!} alt={props.attachment.name} loading="lazy" />
        </button>
      </Show>
      <Show when={url() && kind() === "video"}>
        <video class="fc-attachment-thumb" src={firstFrameUrl(url()!)} preload="metadata" controls aria-label={t("playVideo")} />
      </Show>
      <Show when={url() && kind() === "audio"}>
        <audio class="fc-attachment-audio" src={url()!} controls preload="metadata" />
      </Show>
      <div class="fc-attachment-row">
        <span class="fc-attachment-name" title={props.attachment.name}>{props.attachment.name}</span>
        <span class="fc-attachment-size">{received()}{formatBytes(props.attachment.size)}</span>
      </div>
      <div class="fc-attachment-row">
        <span class="fc-attachment-status">{t(status())}</span>
        <Show when={problem()}>{(key) => <span class="fc-attachment-error" role="alert">{t(key())}</span>}</Show>
        <span class="fc-attachment-actions">
          <Show when={previewable() && !(media() && !streamable())}>
            <button type="button" class="fc-link" onClick={() => void preview()}>{t("preview")}</button>
          </Show>
          <Show when={!out() && ["available", "failed", "cancelled", "cleared"].includes(state().state ?? "available")}>
            <button type="button" class="fc-link" onClick={() => void transfer("download")}>{t("download")}</button>
          </Show>
          <Show when={!out() && state().state === "receiving"}>
            <button type="button" class="fc-link" onClick={() => void transfer("download-cancel")}>{t("cancel")}</button>
          </Show>
          <Show when={out() && ACTIVE_OUT.has(state().state ?? "")}>
            <button type="button" class="fc-link" onClick={() => void transfer("cancel")}>{t("cancel")}</button>
          </Show>
          <Show when={out() && ["failed", "cancelled"].includes(state().state ?? "")}>
            <button type="button" class="fc-link" onClick={() => void transfer("retry")}>{t("retry")}</button>
          </Show>
          <Show when={out() || state().state === "ready"}>
            <button type="button" class="fc-link" onClick={() => void save()}>{t("save")}</button>
          </Show>
        </span>
      </div>
      <Show when={menu()}>
        {(at) => (
          <div class="fc-menu" role="menu" style={{ left: `${at().x}px`, top: `${at().y}px` }}>
            <Show when={previewable()}>
              <button type="button" role="menuitem" onClick={() => (closeMenu(), void preview())}>{t("preview")}</button>
            </Show>
            <button type="button" role="menuitem" onClick={() => (closeMenu(), void save())}>{t("save")}</button>
            <Show when={loopback}>
              <button type="button" role="menuitem" onClick={() => (closeMenu(), void run(() => openLocally(ref(), "open")))}>{t("openInFileBrowser")}</button>
              <button type="button" role="menuitem" onClick={() => (closeMenu(), void run(() => openLocally(ref(), "reveal")))}>{t("locate")}</button>
            </Show>
          </div>
        )}
      </Show>
      <Show when={viewer()}>
        {(content) => <AttachmentViewer name={props.attachment.name} content={content()} language={language()} onClose={() => setViewer(null)} />}
      </Show>
    </li>
  );
}
