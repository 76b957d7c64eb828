// `MarkdownView`: a reply (possibly still streaming) as sanitised HTML blocks, with highlighted
// code, diagrams, math, local images and a gallery of the images it links to.
import { createEffect, createMemo, createResource, For, Index, Match, on, onCleanup, onMount, Show, Switch, type JSX } from "solid-js";
import { InlineLocalImageView } from "../images/InlineLocalImageView";
import { loadLocalImagePreview, type PreviewResult } from "../images/localPreview";
import { defaultPreviewFetcher } from "../images/InlineLocalImageView";
import { appActionsSeam } from "../seams/appSeams";
import { openImageLightbox, type LightboxItem } from "../attachments";
import { translate } from "../../foundation/i18n/translate";
import { createBlockParser, type RenderedBlock } from "./blockParser";
import { CodeBlock } from "./CodeBlock";
import { DiagramBlock } from "./DiagramBlock";
import { mountEmbeds, type EmbedOptions, type LocalImageContext } from "./embeds";
import { galleryCandidates, type GalleryCandidate } from "./gallery";
import { attachInteractions } from "./interactions";
import { absoluteLinkPath } from "./linkTargets";
import { fillMath } from "./math";
import type { ImageDescriptor } from "../images/scopes";
import "./markdown.css";

export interface MarkdownViewProps {
  source: string;
  resolvePath?: (path: string) => string;
  resolveImage?: (href: string) => ImageDescriptor | null | undefined;
  loadImage?: (href: string) => Promise<ImageDescriptor | null | undefined>;
  localImage?: LocalImageContext;
  class?: string;
}

/** Colours app mentions by whether the catalogue lists the app as installed. */
function colourAppMentions(root: ParentNode): void {
  const catalogue = appActionsSeam.get();
  for (const mention of root.querySelectorAll<HTMLElement>("a.zuvi-app-mention")) {
    const installed = catalogue.isAppInstalled(mention.dataset.zuviApp ?? "");
    mention.classList.toggle("tovu-app-installed", installed);
    mention.classList.toggle("tovu-app-missing", !installed);
    mention.title = translate(installed ? "session.appMention.installed" : "session.appMention.missing");
  }
}

function HtmlBlock(props: { html: string; embeds: EmbedOptions }): JSX.Element {
  let element!: HTMLDivElement;
  let disposeEmbeds: (() => void) | null = null;
  onMount(() => {
    createEffect(
      on(
        () => props.html,
        (html) => {
          disposeEmbeds?.();
          element.innerHTML = html;
          disposeEmbeds = mountEmbeds(element, props.embeds);
          void fillMath(element);
          colourAppMentions(element);
        },
      ),
    );
  });
  onCleanup(() => disposeEmbeds?.());
  return <div ref={element} class="tovu-md-block" />;
}

function BlockView(props: { block: RenderedBlock; embeds: EmbedOptions }): JSX.Element {
  return (
    <Switch fallback={<HtmlBlock html={props.block.html} embeds={props.embeds} />}>
      <Match when={props.block.code?.lang === "mermaid" && props.block.code.closed ? props.block.code : null}>
        {(code) => (
          <div class="tovu-md-block">
            <DiagramBlock code={code().code} />
          </div>
        )}
      </Match>
      <Match when={props.block.code}>
        {(code) => (
          <div class="tovu-md-block">
            <CodeBlock lang={code().lang} code={code().code} closed={code().closed} />
          </div>
        )}
      </Match>
    </Switch>
  );
}

function Gallery(props: { candidates: GalleryCandidate[]; context: LocalImageContext; resolvePath?: (path: string) => string; openImage: EmbedOptions["openImage"] }): JSX.Element {
  const [previews] = createResource(
    () => props.candidates.filter((candidate) => !candidate.explicit),
    (candidates) =>
      Promise.all(
        candidates.map(async (candidate) => {
          const path = absoluteLinkPath(candidate.path, props.resolvePath);
          const key = { sessionId: props.context.sessionId, messageId: props.context.messageId, path };
          const result: PreviewResult = await loadLocalImagePreview(key, props.context.fetcher ?? defaultPreviewFetcher);
          return { candidate, path, result };
        }),
      ).then((all) => all.filter((entry) => entry.result.ok)),
  );
  return (
    <Show when={(previews() ?? []).length > 0}>
      <div class="tovu-gallery" data-inline-image-gallery="">
        <For each={previews()}>
          {(entry) => (
            <InlineLocalImageView
              {...props.context}
              path={entry.path}
              alt={entry.candidate.label}
              variant="gallery"
              initial={entry.result}
              onOpen={(data, label) => props.openImage(data.url, label, entry.path)}
            />
          )}
        </For>
      </div>
    </Show>
  );
}

/** Every image shown in the view, de-duplicated by URL and path. */
function lightboxItems(root: HTMLElement): LightboxItem[] {
  const items: LightboxItem[] = [];
  const urls = new Set<string>();
  const paths = new Set<string>();
  for (const image of root.querySelectorAll<HTMLImageElement>("img.tovu-inline-image[src]")) {
    const url = image.getAttribute("src")!;
    const path = image.dataset.imagePath || undefined;
    if (urls.has(url) || (path && paths.has(path))) continue;
    urls.add(url);
    if (path) paths.add(path);
    items.push({ url, name: image.dataset.imageName || image.alt || undefined, ...(path ? { path } : {}) });
  }
  return items;
}

export function MarkdownView(props: MarkdownViewProps): JSX.Element {
  const parser = createBlockParser();
  const blocks = createMemo(() => parser.push(props.source ?? ""));
  let root!: HTMLDivElement;

  const openImage: EmbedOptions["openImage"] = (url, name, path) => {
    const items = lightboxItems(root);
    if (items.length <= 1) return openImageLightbox(url, name, path ? { path } : {});
    openImageLightbox(url, name, { items, index: Math.max(0, items.findIndex((item) => item.url === url || (path !== undefined && item.path === path))) });
  };
  const embeds: EmbedOptions = {
    get resolvePath() {
      return props.resolvePath;
    },
    get resolveImage() {
      return props.resolveImage;
    },
    get loadImage() {
      return props.loadImage;
    },
    get localImage() {
      return props.localImage;
    },
    openImage,
  };

  // The catalogue is asked once per view whether the mentioned apps are installed.
  let catalogueAsked = false;
  createEffect(() => {
    if (catalogueAsked || !(props.source ?? "").includes("zuvi-app://")) return;
    catalogueAsked = true;
    void appActionsSeam
      .get()
      .refreshAppCatalog()
      .then(() => root && colourAppMentions(root))
      .catch(() => {});
  });

  onMount(() => onCleanup(attachInteractions(root, { resolvePath: (path) => props.resolvePath?.(path) ?? path })));

  const candidates = createMemo(
    () => (props.localImage?.autoGallery ? galleryCandidates(blocks().filter((block) => !block.code).map((block) => block.html)) : []),
    [],
    { equals: (a, b) => a.length === b.length && a.every((candidate, index) => candidate.path === b[index]!.path && candidate.label === b[index]!.label) },
  );

  return (
    <div ref={root} class={`tovu-markdown ${props.class ?? ""}`} data-markdown-view="">
      <Index each={blocks()}>{(block) => <BlockView block={block()} embeds={embeds} />}</Index>
      <Show when={props.localImage?.autoGallery && props.localImage}>
        {(context) => <Gallery candidates={candidates()} context={context()} resolvePath={props.resolvePath} openImage={openImage} />}
      </Show>
    </div>
  );
}
