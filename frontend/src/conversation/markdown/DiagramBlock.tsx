// A closed "mermaid" block drawn as a diagram; a double-click maximises it. A failure says so
// above the plain source.
import { createResource, createSignal, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n/translate";
import { renderDiagram } from "./diagrams";

export function DiagramBlock(props: { code: string }): JSX.Element {
  const [maximised, setMaximised] = createSignal(false);
  const [diagram] = createResource(
    () => props.code,
    (code) => renderDiagram(code).then((svg) => ({ svg, error: null as string | null }), (error: unknown) => ({ svg: "", error: error instanceof Error ? error.message : String(error) })),
  );
  let host!: HTMLDivElement;

  function size(): void {
    const svg = host?.querySelector("svg");
    if (!svg) return;
    svg.removeAttribute("height");
    const viewWidth = svg.viewBox?.baseVal?.width || svg.getBoundingClientRect().width;
    if (!maximised()) {
      // mermaid writes width="100%": without its own width a small diagram would be blown up
      // to the whole column, text and all. Normally it keeps its size, narrowed to fit.
      const natural = viewWidth > 0 ? `width:${viewWidth}px;` : "";
      svg.style.cssText = `${natural}max-width:100%;height:auto;display:block;margin:0 auto;`;
      return;
    }
    const room = host.clientWidth;
    svg.style.cssText = viewWidth < room ? `width:${viewWidth * 1.6}px;max-width:none;height:auto;display:block;margin:0 auto;` : "width:100%;max-width:none;height:auto;display:block;";
  }

  return (
    <Show
      when={diagram()}
      fallback={<pre class="tovu-code-plain tovu-diagram-pending"><code>{props.code}</code></pre>}
    >
      {(result) => (
        <Show
          when={!result().error}
          fallback={
            <div class="tovu-diagram-failed">
              <div class="tovu-diagram-error" role="alert">{`${translate("session.mermaidFailed")}：${result().error}`}</div>
              <pre class="tovu-code-plain"><code>{props.code}</code></pre>
            </div>
          }
        >
          <div
            ref={(element) => {
              host = element;
              queueMicrotask(size);
            }}
            class={`tovu-diagram ${maximised() ? "tovu-diagram-max" : ""}`}
            title={maximised() ? translate("session.diagramRestore") : translate("session.diagramMaximize")}
            innerHTML={result().svg}
            onDblClick={() => {
              setMaximised((value) => !value);
              size();
            }}
          />
        </Show>
      )}
    </Show>
  );
}
