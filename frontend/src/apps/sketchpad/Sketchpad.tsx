// The sketchpad overlay: a modal board editor over the workspace. Default export of its own chunk,
// fetched the first time the overlay opens.
import { Check, ClipboardPaste, Download, LoaderCircle, Plus, Redo2, Trash2, Undo2, X } from "lucide-solid";
import { For, onCleanup, onMount, Show, type JSX } from "solid-js";
import { Portal } from "solid-js/web";
import { translate } from "../../foundation/i18n";
import { registerOverlayArea, showToast } from "../../foundation/ui";
import { PICTURE_LIMIT_BYTES } from "./board";
import { defaultBoardStore, type BoardStore } from "./boardStore";
import { createSketchpadEditor, readThemeColours } from "./editor";
import { handOverSketch } from "./handOver";
import { dataUrlBytes } from "./rendering";
import { SketchStage } from "./SketchStage";

export interface SketchpadProps {
  onClose: () => void;
  /** Whether the home model says it cannot see images. */
  visionUnsupported?: () => boolean;
  /** Where boards are kept; IndexedDB (or memory without it) by default. */
  store?: BoardStore;
}

/** The picture limit, which a test may lower (never raise) through the window. */
function pictureLimit(): number {
  const lowered = (window as { __ZUVI_SKETCHPAD_PICTURE_LIMIT__?: unknown }).__ZUVI_SKETCHPAD_PICTURE_LIMIT__;
  return typeof lowered === "number" && lowered >= 0 && lowered < PICTURE_LIMIT_BYTES ? lowered : PICTURE_LIMIT_BYTES;
}

/** A board's file name: its name, or the untitled word when blank, plus ".png". */
const pictureName = (name: string) => `${name.trim() || translate("sketchpad.untitled")}.png`;

const iconButton = "inline-flex h-7 w-7 shrink-0 items-center justify-center rounded-md text-muted hover:bg-panel-2 hover:text-fg disabled:opacity-40 disabled:hover:bg-transparent";

export default function Sketchpad(props: SketchpadProps): JSX.Element {
  const editor = createSketchpadEditor({
    store: props.store ?? defaultBoardStore(),
    now: () => Date.now(),
    untitled: () => translate("sketchpad.untitled"),
    warn: (key) => showToast(translate(key), "warning"),
    themeColours: () => readThemeColours(),
  });
  let section: HTMLElement | undefined;
  let closing = false;

  async function close(): Promise<void> {
    if (closing) return;
    closing = true;
    await editor.saveIfDirty();
    props.onClose();
  }

  async function insert(): Promise<void> {
    const board = editor.board();
    if (!board || board.strokes.length === 0 || closing) return;
    const url = editor.picture();
    const size = dataUrlBytes(url);
    if (size > pictureLimit()) {
      showToast(translate("home.attachTooLarge"), "warning");
      return;
    }
    closing = true;
    await editor.saveIfDirty();
    handOverSketch({ mime: "image/png", name: pictureName(board.name), url, size });
    props.onClose();
  }

  function exportPicture(): void {
    const board = editor.board();
    if (!board) return;
    const link = document.createElement("a");
    link.href = editor.picture();
    link.download = pictureName(board.name);
    link.rel = "noopener";
    link.click();
  }

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Escape") {
      event.preventDefault();
      void close();
      return;
    }
    if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
    // The name field keeps its own text undo.
    if (event.target instanceof HTMLInputElement && event.target.type === "text") return;
    const key = event.key.toLowerCase();
    if (key === "z" && !event.shiftKey) editor.undo();
    else if ((key === "z" && event.shiftKey) || key === "y") editor.redo();
    else return;
    event.preventDefault();
  };

  const onThemeChanged = () => queueMicrotask(() => editor.themeChanged());

  onMount(() => {
    document.addEventListener("keydown", onKeyDown);
    window.addEventListener("zuviThemeChanged", onThemeChanged);
    const unregister = registerOverlayArea(() => section?.getBoundingClientRect() ?? null);
    // Keyboard focus moves into the dialog, off the composer's button underneath.
    section?.focus();
    void editor.start();
    onCleanup(() => {
      document.removeEventListener("keydown", onKeyDown);
      window.removeEventListener("zuviThemeChanged", onThemeChanged);
      unregister();
      // Closed some other way (a standalone page showed): a waiting change is still stored.
      if (!closing) void editor.saveIfDirty();
      editor.dispose();
    });
  });

  return (
    <Portal mount={document.body}>
      <div
        class="tovu-agent tovu-menu-neutral fixed inset-0 z-[880] flex items-center justify-center backdrop-blur-sm"
        style={{ position: "fixed", background: "color-mix(in srgb, var(--ma-base) 55%, transparent)" }}
        data-testid="sketchpad-backdrop"
        onClick={(event) => {
          if (event.target === event.currentTarget) void close();
        }}
      >
        <section
          ref={section}
          role="dialog"
          aria-modal="true"
          tabIndex={-1}
          aria-label={translate("sketchpad.title")}
          style={{ height: "min(66vh, 940px)", "aspect-ratio": "5 / 4", "max-width": "min(66vw, 1180px)" }}
          class="tovu-sketchpad flex flex-col overflow-hidden outline-none rounded-[calc(var(--ma-radius,8px)+4px)] bg-elevated text-fg shadow-2xl ring-1 ring-white/5"
          data-testid="sketchpad"
          data-save-state={editor.saveState()}
          data-board-id={editor.board()?.id ?? ""}
          data-stroke-count={editor.strokeCount()}
        >
          <header class="flex items-center gap-2 border-b border-panel-2 px-3 py-2">
            <input
              type="text"
              class="min-w-0 flex-1 rounded-md bg-transparent px-2 py-1 text-sm font-medium text-fg outline-none ring-1 ring-transparent placeholder:text-muted hover:ring-panel-3 focus:ring-accent"
              placeholder={translate("sketchpad.namePlaceholder")}
              value={editor.board()?.name ?? ""}
              maxLength={120}
              data-testid="sketchpad-name"
              onInput={(event) => editor.rename(event.currentTarget.value)}
            />
            <span class="flex min-w-[4.5rem] items-center gap-1 text-xs text-muted" data-testid="sketchpad-status" aria-live="polite">
              <Show when={editor.saveState() === "saving"}>
                <LoaderCircle size={13} class="animate-spin" aria-hidden="true" />
                {translate("sketchpad.saving")}
              </Show>
              <Show when={editor.saveState() === "saved"}>
                <Check size={13} class="text-success" aria-hidden="true" />
                {translate("sketchpad.saved")}
              </Show>
            </span>
            <Show when={props.visionUnsupported?.()}>
              <span class="max-w-[280px] truncate rounded-md bg-warning/15 px-2 py-1 text-xs text-warning" title={translate("sketchpad.visionUnsupported")} data-testid="sketchpad-vision">
                {translate("sketchpad.visionUnsupported")}
              </span>
            </Show>
            <button type="button" class={iconButton} title={translate("sketchpad.export")} aria-label={translate("sketchpad.export")} data-testid="sketchpad-export" onClick={exportPicture}>
              <Download size={16} />
            </button>
            <button
              type="button"
              class="inline-flex h-8 shrink-0 items-center gap-1.5 rounded-md bg-accent px-3 text-xs font-medium text-accent-fg hover:opacity-90 disabled:opacity-40"
              disabled={editor.strokeCount() === 0}
              data-testid="sketchpad-insert"
              onClick={() => void insert()}
            >
              <ClipboardPaste size={14} aria-hidden="true" />
              {translate("sketchpad.insert")}
            </button>
            <button type="button" class={iconButton} title={translate("common.close")} aria-label={translate("common.close")} data-testid="sketchpad-close" onClick={() => void close()}>
              <X size={16} />
            </button>
          </header>

          <nav class="flex shrink-0 items-stretch gap-2 overflow-x-auto border-b border-panel-2 px-3 py-2" aria-label={translate("sketchpad.history.label")} data-testid="sketchpad-history">
            <button
              type="button"
              class="flex w-[96px] shrink-0 flex-col items-center justify-center gap-1 rounded-md border border-dashed border-panel-3 text-xs text-muted hover:border-accent hover:text-fg"
              data-testid="sketchpad-new"
              onClick={() => editor.openNew()}
            >
              <Plus size={16} aria-hidden="true" />
              {translate("sketchpad.new")}
            </button>
            <Show when={editor.history().length === 0}>
              <span class="self-center px-2 text-xs text-muted">{translate("sketchpad.history.empty")}</span>
            </Show>
            <For each={editor.history()}>
              {(entry) => {
                const isOpen = () => editor.board()?.id === entry.id;
                const armed = () => editor.deleteArmed() === entry.id;
                return (
                  <div class="group relative w-[96px] shrink-0" data-testid="sketchpad-board" data-board-id={entry.id}>
                    <button type="button" class="flex w-full flex-col gap-1 text-left" title={entry.name} onClick={() => editor.open(entry)}>
                      <span
                        class="block h-[60px] w-[96px] overflow-hidden rounded-md ring-1"
                        classList={{ "ring-2 ring-accent": isOpen(), "ring-panel-3": !isOpen() }}
                        style={{ background: editor.colours().background }}
                      >
                        <Show when={entry.preview}>
                          <img src={entry.preview} alt="" class="h-full w-full object-contain" draggable={false} />
                        </Show>
                      </span>
                      <span class="block truncate text-[11px] text-muted group-hover:text-fg">{entry.name}</span>
                    </button>
                    <button
                      type="button"
                      class="absolute -right-1.5 -top-1.5 inline-flex h-5 w-5 items-center justify-center rounded-full bg-panel-3 text-muted opacity-0 shadow hover:bg-danger hover:text-white focus:opacity-100 group-hover:opacity-100"
                      classList={{ "!bg-danger !text-white !opacity-100": armed() }}
                      title={translate(armed() ? "sketchpad.deleteConfirm" : "sketchpad.delete")}
                      aria-label={translate(armed() ? "sketchpad.deleteConfirm" : "sketchpad.delete")}
                      data-testid="sketchpad-delete"
                      onClick={() => void editor.remove(entry.id)}
                    >
                      <X size={12} />
                    </button>
                  </div>
                );
              }}
            </For>
          </nav>

          <SketchStage editor={editor}>
            <button type="button" class={iconButton} title={translate("sketchpad.undo")} aria-label={translate("sketchpad.undo")} disabled={editor.strokeCount() === 0} data-testid="sketchpad-undo" onClick={() => editor.undo()}>
              <Undo2 size={16} />
            </button>
            <button type="button" class={iconButton} title={translate("sketchpad.redo")} aria-label={translate("sketchpad.redo")} disabled={editor.redoCount() === 0} data-testid="sketchpad-redo" onClick={() => editor.redo()}>
              <Redo2 size={16} />
            </button>
            <button
              type="button"
              class={iconButton}
              classList={{ "!bg-danger/15 !text-danger": editor.clearArmed() }}
              title={translate(editor.clearArmed() ? "sketchpad.clearConfirm" : "sketchpad.clear")}
              aria-label={translate(editor.clearArmed() ? "sketchpad.clearConfirm" : "sketchpad.clear")}
              data-testid="sketchpad-clear"
              onClick={() => editor.clear()}
            >
              <Trash2 size={16} />
            </button>
          </SketchStage>
        </section>
      </div>
    </Portal>
  );
}
