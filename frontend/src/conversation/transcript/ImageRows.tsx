// Image rows: an image or attachment part of a message, and the image group of the pictures the
// agent viewed through its tools (a grid shown 24 at a time, with the calls below it).
import { createMemo, createSignal, For, Show, type JSX } from "solid-js";
import ChevronRight from "lucide-solid/icons/chevron-right";
import { translate } from "../../foundation/i18n/translate";
import { openImageLightbox } from "../attachments";
import { judgeImageAddress } from "../images/imageAddress";
import { StoredImageView } from "../images/StoredImageView";
import { RemoteImage } from "../markdown/RemoteImage";
import type { ImageDescriptor } from "../images/scopes";
import { isValidImage } from "../session/records";
import { IMAGE_PAGE, rememberShownImages, shownImages } from "./imageGroupMemory";
import { useTranscriptList } from "./listContext";
import type { ImageGroupRow, ImageRow } from "./rowTypes";
import { viewedImages } from "./toolFacts";
import { ToolRowView } from "./ToolRowView";
import { isRecord } from "../session/engineEvent";

export function ImageRowView(props: { row: ImageRow }): JSX.Element {
  const { store } = useTranscriptList();
  const attachment = createMemo(() => {
    const part = store.useMessage(props.row.messageId)?.parts.find((p) => p.id === props.row.partId);
    return part && (part.kind === "image" || part.kind === "attachment") ? part.attachment : undefined;
  });
  const plain = () => {
    const value = attachment();
    return isRecord(value) && typeof value.url === "string" ? { url: value.url, name: typeof value.name === "string" ? value.name : "" } : null;
  };
  return (
    <div class="tovu-image-row max-w-[420px]" data-image-row={props.row.id}>
      <Show when={isValidImage(attachment())} fallback={
        <Show when={plain()}>
          {(image) => {
            // Only addresses the page may load at once are drawn; a web address waits for a click.
            const verdict = () => judgeImageAddress(image().url);
            return (
              <Show when={verdict().kind === "show"} fallback={
                <Show when={verdict().kind === "ask"}>
                  <RemoteImage url={(verdict() as { url: string }).url} alt={image().name} onOpen={(url, name) => openImageLightbox(url, name)} />
                </Show>
              }>
                <img
                  src={image().url}
                  alt={image().name}
                  class="max-h-72 cursor-zoom-in rounded-md"
                  onClick={() => openImageLightbox(image().url, image().name)}
                />
              </Show>
            );
          }}
        </Show>
      }>
        <StoredImageView image={attachment() as ImageDescriptor} class="max-h-72 rounded-md" />
      </Show>
    </div>
  );
}

export function ImageGroupRowView(props: { row: ImageGroupRow }): JSX.Element {
  const { store, noteToggle } = useTranscriptList();
  const open = () => store.groupOverride(props.row.id);
  const images = createMemo(() => {
    const seen = new Set<string>();
    const out: Record<string, unknown>[] = [];
    for (const id of props.row.toolCallIds) {
      for (const image of viewedImages(store.useTool(id))) {
        const sha = typeof image.sha256 === "string" ? image.sha256 : "";
        if (sha !== "" && seen.has(sha)) continue;
        if (sha !== "") seen.add(sha);
        out.push(image);
      }
    }
    return out;
  });
  const [count, setCount] = createSignal(shownImages(store.sessionId, props.row.id));
  const [callsOpen, setCallsOpen] = createSignal(false);
  const more = () => {
    noteToggle();
    const next = count() + IMAGE_PAGE;
    setCount(next);
    rememberShownImages(store.sessionId, props.row.id, next);
  };
  const toggle = () => {
    noteToggle();
    store.toggleGroup(props.row.id);
  };
  return (
    <div class="tovu-image-group flex flex-col gap-2" data-image-group={props.row.id}>
      <button type="button" class="flex items-center gap-1.5 self-start rounded-md px-2 py-1 text-sm text-muted hover:bg-panel-2 hover:text-fg" aria-expanded={open()} onClick={toggle}>
        <span>{translate("session.imageGroup.viewed", { n: images().length })}</span>
        <ChevronRight class="h-3.5 w-3.5 transition-transform" classList={{ "rotate-90": open() }} aria-hidden="true" />
      </button>
      <Show when={open()}>
        <div class="grid grid-cols-2 gap-2 xl:grid-cols-3" data-image-grid>
          <For each={images().slice(0, count())}>
            {(image) => <StoredImageView image={image as unknown as ImageDescriptor} class="h-[112px] w-full rounded-md object-cover" />}
          </For>
        </div>
        <Show when={images().length > count()}>
          <button type="button" class="self-start rounded-md px-2 py-1 text-xs text-accent hover:bg-panel-2" onClick={more}>
            {translate("session.imageGroup.more")}
          </button>
        </Show>
        <button
          type="button"
          class="flex items-center gap-1 self-start px-2 text-xs text-muted hover:text-fg"
          aria-expanded={callsOpen()}
          onClick={() => {
            noteToggle();
            setCallsOpen(!callsOpen());
          }}
        >
          <ChevronRight class="h-3 w-3 transition-transform" classList={{ "rotate-90": callsOpen() }} aria-hidden="true" />
          {translate("session.imageGroup.calls")}
        </button>
        <Show when={callsOpen()}>
          <div class="flex flex-col gap-1 pl-3">
            <For each={props.row.toolCallIds}>
              {(id) => <ToolRowView row={{ id: `c_${id}`, type: "tool", toolCallId: id, messageId: store.getTool(id)?.messageId ?? "", inGroup: true }} grouped />}
            </For>
          </div>
        </Show>
      </Show>
    </div>
  );
}
