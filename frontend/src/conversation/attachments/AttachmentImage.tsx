// One attachment's picture: shown from the cache at once when it can be, else resolved; a broken
// asset picture is fetched again once with a fresh URL before the retry button shows.
import { createEffect, createMemo, createSignal, on, onCleanup, Show, type JSX } from "solid-js";
import { agentBaseUrl } from "../../foundation/bridge";
import { isAssetId } from "../../foundation/engine";
import { translate } from "../../foundation/i18n/translate";
import { cachedAssetUrl, dropAssetUrl, resolveAssetUrl } from "./assetUrlCache";
import { openImageLightbox } from "./lightbox";
import type { PromptAttachment } from "./types";

export interface AttachmentImageProps {
  attachment: Pick<PromptAttachment, "mime" | "url" | "name" | "assetId">;
  /** Classes of the picture (and of the loading or retry button in its place). */
  class?: string;
  /** Shown instead of the loading or retry button. */
  placeholder?: JSX.Element;
  /** A click opens the picture in the window's image viewer. */
  interactive?: boolean;
}

export function AttachmentImage(props: AttachmentImageProps): JSX.Element {
  const scope = () => agentBaseUrl();
  const assetId = () => (isAssetId(props.attachment.assetId) ? props.attachment.assetId : undefined);
  const key = createMemo(() => `${scope()}|${assetId() ?? props.attachment.url ?? ""}`);
  const [retry, setRetry] = createSignal(0);
  const [source, setSource] = createSignal<string | undefined>(cachedAssetUrl(scope(), props.attachment));
  const [failed, setFailed] = createSignal(false);
  // The key that already had its one fresh resolution after a load error.
  let retriedKey: string | null = null;
  let mounted = true;
  onCleanup(() => (mounted = false));

  createEffect(
    on([key, retry], () => {
      setFailed(false);
      const attachment = props.attachment;
      const cached = cachedAssetUrl(scope(), attachment);
      setSource(cached);
      if (cached) return;
      let current = true;
      onCleanup(() => (current = false));
      resolveAssetUrl(scope(), attachment).then(
        (url) => current && setSource(url),
        () => current && setFailed(true),
      );
    }),
  );

  const onLoadError = () => {
    const id = assetId();
    const broken = source();
    if (id && broken) dropAssetUrl(scope(), id, broken);
    if (id && retriedKey !== key()) {
      retriedKey = key();
      setRetry((count) => count + 1);
    } else {
      setFailed(true);
    }
  };

  const retryByHand = () => {
    retriedKey = null;
    setRetry((count) => count + 1);
  };

  const openViewer = () => {
    const attachment = props.attachment;
    const openedFor = key();
    resolveAssetUrl(scope(), attachment).then(
      (url) => {
        if (mounted && key() === openedFor) openImageLightbox(url, attachment.name || undefined);
      },
      () => mounted && setFailed(true),
    );
  };

  return (
    <Show
      when={!failed() && source()}
      keyed
      fallback={
        props.placeholder ?? (
          <button
            type="button"
            class={`inline-flex items-center justify-center rounded bg-elevated px-2 text-xs text-muted hover:text-fg ${props.class ?? ""}`}
            data-testid="attachment-image-status"
            onClick={retryByHand}
          >
            {failed() ? translate("attachment.imageFailed") : translate("attachment.imageLoading")}
          </button>
        )
      }
    >
      {(url) => (
        <img
          src={url}
          alt={props.attachment.name ?? ""}
          loading="lazy"
          draggable={false}
          class={`${props.class ?? ""} ${props.interactive ? "cursor-zoom-in" : ""}`}
          onError={onLoadError}
          onClick={props.interactive ? openViewer : undefined}
        />
      )}
    </Show>
  );
}
