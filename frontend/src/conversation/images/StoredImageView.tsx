// An image the session stored (a message's image, a tool's image or a resolved reference),
// shown through the engine's short-lived asset URL.
import { createEffect, createSignal, on, onCleanup, Show, type JSX } from "solid-js";
import { agentBaseUrl } from "../../foundation/bridge";
import { translate } from "../../foundation/i18n/translate";
import { cachedAssetUrl, dropAssetUrl, openImageLightbox, resolveAssetUrl } from "../attachments";
import { linkOpenerSeam } from "../seams/conversationSeams";
import { isRevealablePath } from "./reveal";
import type { ImageDescriptor } from "./scopes";

export interface StoredImageViewProps {
  image: ImageDescriptor | null | undefined;
  alt?: string;
  /** The image record is still being looked up. */
  loading?: boolean;
  onRetryLookup?: () => void;
  /** Opens the lightbox (the view's list of images); defaults to this image alone. */
  onOpen?: (url: string, name: string) => void;
  class?: string;
}

export function StoredImageView(props: StoredImageViewProps): JSX.Element {
  const [url, setUrl] = createSignal<string | undefined>();
  const [failed, setFailed] = createSignal(false);
  const [attempt, setAttempt] = createSignal(0);
  let retriedUrls = new Set<string>();
  let alive = true;
  onCleanup(() => (alive = false));

  createEffect(
    on([() => props.image, attempt], ([image]) => {
      setFailed(false);
      if (!image) return setUrl(undefined);
      const cached = cachedAssetUrl(agentBaseUrl(), image);
      setUrl(cached);
      if (cached) return;
      const current = attempt();
      resolveAssetUrl(agentBaseUrl(), image)
        .then((resolved) => alive && current === attempt() && props.image === image && setUrl(resolved))
        .catch(() => alive && current === attempt() && setFailed(true));
    }),
  );

  function onImageError(): void {
    const image = props.image;
    const broken = url();
    if (!image || !broken) return void setFailed(true);
    dropAssetUrl(agentBaseUrl(), image.assetId, broken);
    if (retriedUrls.has(broken)) return void setFailed(true);
    retriedUrls.add(broken);
    setAttempt((value) => value + 1);
  }

  function retry(): void {
    retriedUrls = new Set();
    setAttempt((value) => value + 1);
  }

  const label = () => props.alt || props.image?.name || translate("session.storedImage.defaultAlt");

  function open(image: ImageDescriptor): void {
    if (props.onOpen) props.onOpen(url()!, label());
    else openImageLightbox(url()!, label(), { path: image.path });
  }

  function openMenu(event: MouseEvent | KeyboardEvent, target: HTMLElement): void {
    const image = props.image;
    if (!image || !isRevealablePath(image.path)) return;
    event.preventDefault();
    const at = event instanceof MouseEvent && event.type === "contextmenu" && event.clientX + event.clientY > 0
      ? { x: event.clientX, y: event.clientY }
      : { x: target.getBoundingClientRect().left, y: target.getBoundingClientRect().bottom };
    linkOpenerSeam.get().showFileLinkMenu(image.path, at.x, at.y);
  }

  return (
    <Show
      when={props.image}
      fallback={
        <Show when={!props.loading} fallback={<span class="tovu-image-note text-xs text-muted">{translate("session.storedImage.reading")}</span>}>
          <span class="tovu-image-note inline-flex items-center gap-2 text-xs text-muted">
            {translate("session.storedImage.missing", { alt: props.alt || translate("session.storedImage.defaultAlt") })}
            <Show when={props.onRetryLookup}>
              <button type="button" class="text-accent underline" onClick={() => props.onRetryLookup?.()}>
                {translate("common.retry")}
              </button>
            </Show>
          </span>
        </Show>
      }
    >
      {(image) => (
        <figure
          class={`tovu-stored-image ${props.class ?? ""}`}
          data-stored-image=""
          data-sha256={image().sha256}
          data-asset-id={image().assetId}
        >
          <Show
            when={url() && !failed()}
            fallback={
              <button type="button" class="tovu-image-note text-xs text-muted" disabled={!failed()} onClick={retry}>
                {failed() ? translate("session.storedImage.failed") : translate("session.storedImage.loading")}
              </button>
            }
          >
            <img
              src={url()}
              alt={label()}
              loading="lazy"
              tabindex="0"
              class="tovu-inline-image"
              onError={onImageError}
              data-image-path={image().path}
              data-image-name={label()}
              onClick={() => open(image())}
              onContextMenu={(event) => openMenu(event, event.currentTarget)}
              onKeyDown={(event) => {
                if (event.key === "ContextMenu" || (event.key === "F10" && event.shiftKey)) openMenu(event, event.currentTarget);
                if (event.key === "Enter") open(image());
              }}
            />
          </Show>
        </figure>
      )}
    </Show>
  );
}
