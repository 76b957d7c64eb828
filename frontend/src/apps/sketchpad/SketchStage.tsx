// The sketchpad's stage: the canvas fitted into the free space, pointer input, and the floating
// tool bar (tools, colours, width, and the editing buttons the overlay passes in).
import { Circle, Eraser, Minus, MoveUpRight, PaintBucket, Pencil, Square } from "lucide-solid";
import { createEffect, For, on, onCleanup, onMount, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { MAX_WIDTH, MIN_WIDTH, PALETTE, TOOLS, type StrokeTool } from "./board";
import type { SketchpadEditor } from "./editor";
import { canvasSize, layoutScale, toBoardPoint } from "./geometry";

const TOOL_ICONS: Record<StrokeTool, (props: { size: number }) => JSX.Element> = {
  pen: Pencil,
  line: Minus,
  arrow: MoveUpRight,
  rect: Square,
  ellipse: Circle,
  eraser: Eraser,
  fill: PaintBucket,
};

export function SketchStage(props: { editor: SketchpadEditor; children: JSX.Element }): JSX.Element {
  const editor = props.editor;
  let stage: HTMLDivElement | undefined;
  let canvas: HTMLCanvasElement | undefined;

  function layout(): void {
    if (!stage || !canvas) return;
    const size = canvasSize(layoutScale(stage.clientWidth, stage.clientHeight), window.devicePixelRatio);
    canvas.style.width = `${size.cssWidth}px`;
    canvas.style.height = `${size.cssHeight}px`;
    if (canvas.width !== size.pixelWidth || canvas.height !== size.pixelHeight) {
      canvas.width = size.pixelWidth;
      canvas.height = size.pixelHeight;
    }
    editor.redraw();
  }

  const boardPoint = (event: PointerEvent) => toBoardPoint(event.clientX, event.clientY, canvas!.getBoundingClientRect());

  onMount(() => {
    editor.attachCanvas(canvas ?? null);
    const observer = new ResizeObserver(() => layout());
    observer.observe(stage!);
    const frame = requestAnimationFrame(() => layout());
    onCleanup(() => {
      observer.disconnect();
      cancelAnimationFrame(frame);
      editor.attachCanvas(null);
    });
  });
  createEffect(on(() => editor.board()?.id, () => layout(), { defer: true }));

  const swatches = () => [editor.colours().ink, ...PALETTE];

  return (
    <div ref={stage} class="relative min-h-0 flex-1 overflow-hidden bg-canvas" data-testid="sketchpad-stage">
      <canvas
        ref={canvas}
        class="absolute left-1/2 top-1/2 -translate-x-1/2 -translate-y-1/2 touch-none rounded-md shadow-lg ring-1 ring-panel-3"
        style={{ cursor: "crosshair" }}
        data-testid="sketchpad-canvas"
        onPointerDown={(event) => {
          if (event.button !== 0 || !editor.board()) return;
          if (editor.pointerDown(boardPoint(event)) === "capture") event.currentTarget.setPointerCapture(event.pointerId);
        }}
        onPointerMove={(event) => {
          if (editor.drawing()) editor.pointerMove(boardPoint(event));
        }}
        onPointerUp={() => {
          if (editor.drawing()) editor.pointerUp();
        }}
        onPointerCancel={() => editor.pointerCancel()}
      />
      {/* Full-width row so the bar's width is not limited by a centring offset. */}
      <div class="pointer-events-none absolute inset-x-3 bottom-3 flex justify-center">
        <div
          class="pointer-events-auto flex flex-wrap items-center justify-center gap-0.5 rounded-xl bg-elevated/95 px-2 py-1.5 shadow-xl ring-1 ring-panel-3 backdrop-blur"
          role="toolbar"
          aria-label={translate("sketchpad.tools")}
          data-testid="sketchpad-toolbar"
        >
          <For each={TOOLS}>
            {(tool) => {
              const Icon = TOOL_ICONS[tool];
              return (
                <button
                  type="button"
                  class="inline-flex h-7 w-7 items-center justify-center rounded-md text-muted hover:bg-panel-2 hover:text-fg"
                  classList={{ "!bg-accent/20 !text-fg ring-1 ring-accent": editor.tool() === tool }}
                  title={translate(`sketchpad.tool.${tool}`)}
                  aria-label={translate(`sketchpad.tool.${tool}`)}
                  aria-pressed={editor.tool() === tool}
                  data-tool={tool}
                  onClick={() => editor.chooseTool(tool)}
                >
                  <Icon size={15} />
                </button>
              );
            }}
          </For>
          <span class="mx-0.5 h-5 w-px bg-panel-3" aria-hidden="true" />
          <span class="flex items-center gap-1 px-1">
            <For each={swatches()}>
              {(colour) => (
                <button
                  type="button"
                  class="h-4 w-4 shrink-0 rounded-full ring-1 ring-panel-3 transition-transform hover:scale-110"
                  classList={{ "ring-2 !ring-accent ring-offset-1 ring-offset-elevated": editor.colour() === colour }}
                  style={{ background: colour }}
                  title={colour}
                  aria-label={colour}
                  aria-pressed={editor.colour() === colour}
                  data-colour={colour}
                  onClick={() => editor.chooseColour(colour)}
                />
              )}
            </For>
          </span>
          <span class="mx-0.5 h-5 w-px bg-panel-3" aria-hidden="true" />
          <label class="flex items-center gap-1.5 text-xs text-muted" title={translate("sketchpad.size")}>
            <input
              type="range"
              min={MIN_WIDTH}
              max={MAX_WIDTH}
              step={1}
              value={editor.width()}
              class="w-16 accent-[var(--ma-accent)]"
              aria-label={translate("sketchpad.size")}
              data-testid="sketchpad-width"
              onInput={(event) => editor.chooseWidth(Number(event.currentTarget.value))}
            />
            <span class="w-7 tabular-nums">{editor.width()}px</span>
          </label>
          <span class="mx-0.5 h-5 w-px bg-panel-3" aria-hidden="true" />
          {props.children}
        </div>
      </div>
    </div>
  );
}
