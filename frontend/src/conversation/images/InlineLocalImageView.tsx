// A local image file shown inline through the engine's preview: a Markdown image ("explicit",
// with loading and failure states), a gallery thumbnail, or a plain preview with "open file".
import { createSignal, Match, onCleanup, onMount, Switch, type JSX } from "solid-js";
import { agentApi } from "../../foundation/engine/agentApi";
import { translate } from "../../foundation/i18n/translate";
import { createLongPress } from "../interaction/longPress";
import { openImageLightbox } from "../attachments";
import { linkOpenerSeam } from "../seams/conversationSeams";
import { cachedPreview, dropPreview, loadLocalImagePreview, type PreviewData, type PreviewFetcher, type PreviewKey, type PreviewResult } from "./localPreview";

export type InlineImageVariant = "explicit" | "gallery" | "default";

export interface InlineLocalImageViewProps extends PreviewKey {
  alt?: string;
  variant?: InlineImageVariant;
  fetcher?: PreviewFetcher;
  initial?: PreviewResult;
  /** Opens the lightbox for this image (the view's own list); defaults to a one-image lightbox. */
  onOpen?: (data: PreviewData, label: string) => void;
}

export const defaultPreviewFetcher: PreviewFetcher = (sessionId, path, options) => agentApi.previewLocalImage!(sessionId, path, options);

/** The visible name of a preview: alt text, else the file's name, else the path's last segment. */
export function previewLabel(alt: string | undefined, data: PreviewData | undefined, path: string): string {
  return alt || data?.name || path.split(/[\\/]/).filter(Boolean).pop() || path;
}

const REASON_KEYS = {
  not_found: "session.inlineImage.reason.notFound",
  not_image: "session.inlineImage.reason.notImage",
  too_large: "session.inlineImage.reason.tooLarge",
  local_only: "session.inlineImage.reason.localOnly",
  permission_denied: "session.inlineImage.reason.permissionDenied",
  timeout: "session.inlineImage.reason.timeout",
  failed: "session.inlineImage.reason.failed",
} as const;

export function reasonText(result: Extract<PreviewResult, { ok: false }>): string {
  return translate(REASON_KEYS[result.reason] ?? REASON_KEYS.failed);
}

export function InlineLocalImageView(props: InlineLocalImageViewProps): JSX.Element {
  const key = (): PreviewKey => ({ sessionId: props.sessionId, messageId: props.messageId, path: props.path });
  const [result, setResult] = createSignal<PreviewResult | undefined>(props.initial ?? cachedPreview(key()));
  let decodeRetried = false;
  let alive = true;
  const press = createLongPress();
  onCleanup(() => {
    alive = false;
    press.dispose();
  });

  function load(force: boolean): void {
    if (force) setResult(undefined);
    void loadLocalImagePreview(key(), props.fetcher ?? defaultPreviewFetcher, { force }).then((next) => alive && setResult(next));
  }
  onMount(() => {
    if (!result()) load(false);
  });

  const variant = () => props.variant ?? "default";
  const data = () => {
    const current = result();
    return current?.ok ? current.data : undefined;
  };
  const failure = () => {
    const current = result();
    return current && !current.ok ? current : undefined;
  };
  const label = () => previewLabel(props.alt, data(), props.path);

  function onDecodeError(): void {
    dropPreview(key());
    if (!decodeRetried) {
      decodeRetried = true;
      return load(true);
    }
    setResult({ ok: false, reason: "failed", path: props.path, code: "image.decode_failed" });
  }

  function open(): void {
    const current = data();
    if (!current || press.takeSwallowedClick()) return;
    if (props.onOpen) props.onOpen(current, label());
    else openImageLightbox(current.url, label(), { path: props.path });
  }

  const menuAt = (x: number, y: number) => linkOpenerSeam.get().showFileLinkMenu(props.path, x, y);

  const picture = (extraClass: string) => (
    <img
      src={data()!.url}
      alt={label()}
      aria-label={translate("session.inlineImage.viewLabel", { name: label() })}
      role="button"
      tabindex="0"
      class={`tovu-inline-image ${extraClass}`}
      data-image-path={props.path}
      data-image-name={label()}
      draggable={false}
      onError={onDecodeError}
      onClick={open}
      onKeyDown={(event) => {
        if (event.key === "Enter") open();
        if (event.key === "ContextMenu" || (event.key === "F10" && event.shiftKey)) {
          event.preventDefault();
          const rect = event.currentTarget.getBoundingClientRect();
          menuAt(rect.left, rect.bottom);
        }
      }}
      onContextMenu={(event) => {
        event.preventDefault();
        menuAt(event.clientX, event.clientY);
      }}
      onPointerDown={(event) => press.down(event, menuAt)}
      onPointerMove={(event) => press.move(event)}
      onPointerUp={() => press.cancel()}
      onPointerCancel={() => press.cancel()}
    />
  );

  return (
    <Switch>
      <Match when={data()}>
        <Switch>
          <Match when={variant() === "gallery"}>
            <figure class="tovu-gallery-item" data-inline-image="gallery" title={props.path}>
              {picture("tovu-gallery-thumb")}
              <figcaption class="truncate text-xs text-muted">{label()}</figcaption>
            </figure>
          </Match>
          <Match when={variant() === "explicit"}>
            <span class="tovu-inline-local" data-inline-image="explicit" title={props.path}>
              {picture("")}
            </span>
          </Match>
          <Match when={true}>
            <figure class="tovu-inline-local" data-inline-image="default">
              {picture("")}
              <figcaption class="flex items-center gap-2 text-xs text-muted">
                <span class="truncate">{label()}</span>
                <button type="button" class="text-accent underline" onClick={() => void linkOpenerSeam.get().openPathWithFeedback(props.path)}>
                  {translate("session.inlineImage.openFile")}
                </button>
              </figcaption>
            </figure>
          </Match>
        </Switch>
      </Match>
      <Match when={variant() === "explicit" && !result()}>
        <span class="tovu-image-box inline-flex items-center gap-2 text-xs text-muted" data-inline-image="loading">
          <span class="tovu-spinner" aria-hidden="true" />
          {translate("session.inlineImage.loading")}
        </span>
      </Match>
      <Match when={variant() === "explicit" && failure()}>
        {(failed) => (
          <span class="tovu-image-fallback inline-flex flex-wrap items-center gap-2 text-xs" data-inline-image="failed" data-reason={failed().reason} data-code={failed().code ?? ""}>
            <span class="font-medium text-fg">{label()}</span>
            <span class="text-muted">{reasonText(failed())}</span>
            <button type="button" class="text-accent underline" onClick={() => ((decodeRetried = false), load(true))}>
              {translate("session.inlineImage.retry")}
            </button>
            <button type="button" class="tovu-image-path truncate text-muted underline" title={props.path} onClick={() => void linkOpenerSeam.get().openPathWithFeedback(props.path)}>
              {props.path}
            </button>
          </span>
        )}
      </Match>
    </Switch>
  );
}

export type { PreviewResult };
