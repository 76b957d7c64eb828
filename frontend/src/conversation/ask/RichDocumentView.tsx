// Draws a form's rich document: sections of spans, lists, tables, images and drawings, with each
// field block replaced by the matching question's control. Web images wait for a click and load
// without referrer; drawings show only as images, never as markup in the page.
import { createSignal, For, Match, Show, Switch, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n/translate";
import { RemoteImage } from "../markdown/RemoteImage";
import { isAllowedImageSrc, type DocumentBlock, type DocumentSection, type RichDocument, type Spans } from "./richDocument";
import { isSafeSvg } from "./svgCheck";

export function SpansView(props: { spans: Spans }): JSX.Element {
  const lines = (text: string) => text.split("\n").flatMap((line, index) => (index === 0 ? [line] : [<br />, line]));
  return (
    <For each={props.spans}>
      {(span) => (
        <Switch fallback={<>{lines(span.text)}</>}>
          <Match when={span.style === "strong"}><strong>{lines(span.text)}</strong></Match>
          <Match when={span.style === "em"}><em>{lines(span.text)}</em></Match>
          <Match when={span.style === "code"}><code class="rounded bg-panel-2 px-1 font-mono text-xs">{lines(span.text)}</code></Match>
        </Switch>
      )}
    </For>
  );
}

const spansText = (spans: Spans) => spans.map((span) => span.text).join("");

function ImageFailure(props: { alt: string; fallback: "image" | "drawing" }): JSX.Element {
  const name = () => props.alt || translate(props.fallback === "image" ? "session.ask.image" : "session.ask.drawing");
  return <div class="tovu-ask-image-failed text-xs text-muted" role="img" aria-label={props.alt}>{translate("session.ask.imageFailed", { alt: name() })}</div>;
}

/** An image the page loads itself (a data URL or a checked drawing), with loading and failure texts. */
function LoadedImage(props: { src: string; alt: string; fallback: "image" | "drawing"; kind?: string }): JSX.Element {
  const [state, setState] = createSignal<"loading" | "ready" | "failed">("loading");
  return (
    <Show when={state() !== "failed"} fallback={<ImageFailure alt={props.alt} fallback={props.fallback} />}>
      <Show when={state() === "loading"}>
        <div class="tovu-ask-image-loading text-xs text-muted">{translate("session.ask.imageLoading")}</div>
      </Show>
      <img
        src={props.src}
        alt={props.alt}
        referrerpolicy="no-referrer"
        data-kind={props.kind}
        class="rounded"
        style={{ "max-width": "100%", "max-height": "16rem", "align-self": "flex-start" }}
        classList={{ hidden: state() === "loading" }}
        onLoad={() => setState("ready")}
        onError={() => setState("failed")}
      />
    </Show>
  );
}

function ImageBlock(props: { src: string; alt: string }): JSX.Element {
  return (
    <Show when={isAllowedImageSrc(props.src)} fallback={<ImageFailure alt={props.alt} fallback="image" />}>
      <Show when={props.src.startsWith("data:")} fallback={<RemoteImage url={props.src} alt={props.alt} />}>
        <LoadedImage src={props.src} alt={props.alt} fallback="image" />
      </Show>
    </Show>
  );
}

function SvgBlock(props: { markup: string; alt: string }): JSX.Element {
  const src = () => `data:image/svg+xml;charset=utf-8,${encodeURIComponent(props.markup)}`;
  return (
    <Show when={isSafeSvg(props.markup)} fallback={<ImageFailure alt={props.alt} fallback="drawing" />}>
      <LoadedImage src={src()} alt={props.alt} fallback="drawing" kind="image/svg+xml" />
    </Show>
  );
}

function Block(props: { block: DocumentBlock; field: (name: string, section: DocumentSection) => JSX.Element; section: DocumentSection }): JSX.Element {
  const block = props.block;
  switch (block.kind) {
    case "text":
      return block.heading
        ? <h4 class="text-sm font-semibold"><SpansView spans={block.spans} /></h4>
        : <p class="text-sm"><SpansView spans={block.spans} /></p>;
    case "list": {
      const items = <For each={block.items}>{(item) => <li><SpansView spans={item} /></li>}</For>;
      return block.ordered ? <ol class="list-decimal pl-5 text-sm">{items}</ol> : <ul class="list-disc pl-5 text-sm">{items}</ul>;
    }
    case "pre":
      return <pre class="overflow-auto rounded bg-panel-2 p-2 font-mono text-xs">{block.text}</pre>;
    case "table":
      return (
        <table class="tovu-ask-table text-sm">
          <Show when={block.headerRows > 0}>
            <thead>
              <For each={block.rows.slice(0, block.headerRows)}>
                {(row) => <tr><For each={row}>{(cell) => <th class="border border-border px-2 py-1 text-left"><SpansView spans={cell} /></th>}</For></tr>}
              </For>
            </thead>
          </Show>
          <tbody>
            <For each={block.rows.slice(block.headerRows)}>
              {(row) => <tr><For each={row}>{(cell) => <td class="border border-border px-2 py-1"><SpansView spans={cell} /></td>}</For></tr>}
            </For>
          </tbody>
        </table>
      );
    case "image":
      return <ImageBlock src={block.src} alt={block.alt} />;
    case "svg":
      return <SvgBlock markup={block.markup} alt={block.alt} />;
    case "field":
      return props.field(block.name, props.section);
  }
}

export function RichDocumentView(props: { document: RichDocument; field: (name: string, section: DocumentSection) => JSX.Element }): JSX.Element {
  return (
    <div class="tovu-ask-document flex flex-col gap-3">
      <For each={props.document.sections}>
        {(section) => {
          const blocks = <For each={section.blocks}>{(block) => <Block block={block} field={props.field} section={section} />}</For>;
          return (
            <Show
              when={section.fieldset}
              fallback={
                <section class="flex flex-col gap-2">
                  <Show when={spansText(section.title) !== ""}><h3 class="text-sm font-semibold"><SpansView spans={section.title} /></h3></Show>
                  {blocks}
                </section>
              }
            >
              <fieldset class="flex flex-col gap-2 rounded-md border border-border p-3">
                <legend class="px-1 text-sm font-semibold"><SpansView spans={section.title} /></legend>
                {blocks}
              </fieldset>
            </Show>
          );
        }}
      </For>
    </div>
  );
}

export { spansText };
