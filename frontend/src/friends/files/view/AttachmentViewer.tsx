// The attachment viewer over the page: image, video and audio from their stream URL, an HTML
// file in its locked frame, and a presentation's slides. Escape leaves full screen first, then
// closes and gives the focus back; the arrow keys move between slides.
import { createSignal, For, Match, onCleanup, onMount, Show, Switch } from "solid-js";
import { Portal } from "solid-js/web";
import type { Slide } from "../pptxSlides";
import { fileText } from "../fileTexts";
import { HTML_PREVIEW_SANDBOX } from "./htmlPreview";

export type ViewerContent =
  | { kind: "image" | "video" | "audio"; url: string }
  | { kind: "html"; document: string }
  | { kind: "slides"; slides: Slide[] }
  | { kind: "hint"; text: string };

export function AttachmentViewer(props: { name: string; content: ViewerContent; language: string; onClose: () => void }) {
  const [slide, setSlide] = createSignal(0);
  const [zoom, setZoom] = createSignal(1);
  let dialog!: HTMLDivElement;
  const returnFocus = document.activeElement as HTMLElement | null;
  const t = (key: Parameters<typeof fileText>[1], limit?: number) => fileText(props.language, key, limit);
  const slides = () => (props.content.kind === "slides" ? props.content.slides : []);

  const onKey = (event: KeyboardEvent) => {
    if (event.key === "Escape") {
      event.preventDefault();
      if (document.fullscreenElement) void document.exitFullscreen().catch(() => undefined);
      else props.onClose();
    } else if (props.content.kind === "slides" && event.key === "ArrowLeft") setSlide((n) => Math.max(0, n - 1));
    else if (props.content.kind === "slides" && event.key === "ArrowRight") setSlide((n) => Math.min(slides().length - 1, n + 1));
  };
  onMount(() => {
    document.addEventListener("keydown", onKey);
    dialog.focus();
  });
  onCleanup(() => {
    document.removeEventListener("keydown", onKey);
    returnFocus?.focus?.();
  });

  return (
    <Portal>
      <div class="fc-viewer" role="dialog" aria-modal="true" aria-label={props.name} tabindex="-1" ref={dialog}>
        <header class="fc-viewer-bar">
          <span class="fc-viewer-name">{props.name}</span>
          <Show when={props.content.kind === "image"}>
            <button type="button" onClick={() => setZoom((z) => Math.min(4, z * 1.5))}>{t("zoomIn")}</button>
            <button type="button" onClick={() => setZoom(1)}>{t("zoomReset")}</button>
          </Show>
          <button type="button" onClick={() => void dialog.requestFullscreen?.().catch(() => undefined)}>{t("fullscreen")}</button>
          <button type="button" class="fc-viewer-close" onClick={() => props.onClose()}>{t("close")}</button>
        </header>
        <div class="fc-viewer-body">
          <Switch>
            <Match when={props.content.kind === "image" && props.content}>
              {(content) => <img class="fc-viewer-image" src={(content() as { url: string }).url} alt={props.name} style={{ transform: `scale(${zoom()})` }} />}
            </Match>
            <Match when={props.content.kind === "video" && props.content}>
              {(content) => <video class="fc-viewer-media" src={(content() as { url: string }).url} controls autoplay />}
            </Match>
            <Match when={props.content.kind === "audio" && props.content}>
              {(content) => <audio src={(content() as { url: string }).url} controls autoplay />}
            </Match>
            <Match when={props.content.kind === "html" && props.content}>
              {(content) => (
                <iframe class="fc-viewer-frame" title={t("htmlPreview")} sandbox={HTML_PREVIEW_SANDBOX} srcdoc={(content() as { document: string }).document} />
              )}
            </Match>
            <Match when={props.content.kind === "slides"}>
              <Show when={slides().length} fallback={<p class="fc-viewer-hint">{t("emptyPptHint")}</p>}>
                <div class="fc-slides">
                <section class="fc-slide" aria-label={t("pptPreview")}>
                  <h3 class="fc-slide-title">{slides()[slide()]!.title}</h3>
                  <For each={slides()[slide()]!.paragraphs}>{(text) => <p>{text}</p>}</For>
                </section>
                <footer class="fc-slide-nav">
                  <button type="button" disabled={slide() === 0} onClick={() => setSlide((n) => n - 1)}>{t("prevSlide")}</button>
                  <span>{slide() + 1} / {slides().length}</span>
                  <button type="button" disabled={slide() >= slides().length - 1} onClick={() => setSlide((n) => n + 1)}>{t("nextSlide")}</button>
                </footer>
                </div>
              </Show>
            </Match>
            <Match when={props.content.kind === "hint" && props.content}>
              {(content) => <p class="fc-viewer-hint">{(content() as { text: string }).text}</p>}
            </Match>
          </Switch>
        </div>
      </div>
    </Portal>
  );
}
