// The composer's frame, shared by the home and the in-session composer: the attachment chips, the
// mention field with its slash popup, the hidden file input, drag and drop, and the toolbar that
// folds to fit its row. The composers fill in the send control, the pickers and what sits above.
import WandSparkles from "lucide-solid/icons/wand-sparkles";
import { createMemo, createSignal, onCleanup, onMount, Show, type JSX } from "solid-js";
import { translate } from "../../../foundation/i18n";
import { AttachmentChips } from "../../attachments";
import type { WorkspaceChipFit } from "../../pickers";
import { createSelectionTracker, polishesInFlight, polishFieldSelection, canPolish } from "../ghost";
import { MentionTextField } from "../mentions";
import { SlashPopup, type SlashEntry } from "../slash";
import type { ComposerCore } from "./composerCore";
import { ComposerPlusMenu, type PlusMenuKind } from "./ComposerPlusMenu";
import { fitComposerToolbar, UNMEASURED_TOOLBAR_FIT, type ComposerToolbarFit } from "./toolbarFit";
import "./composer.css";

export interface ComposerFrameProps {
  core: ComposerCore;
  testId: string;
  /** The slash popup's rows for the current query (empty when closed). */
  slashRows: readonly SlashEntry[];
  onChooseSlash(entry: SlashEntry): void;
  /** Enter without Shift outside a composition. */
  onSend(): void;
  sending: boolean;
  visionUnsupported?: boolean;
  /** The send button or the stop control. */
  sendControl: JSX.Element;
  /** The microphone. */
  mic: JSX.Element;
  /** The optional settings group (pickers, recording level). */
  optional?: JSX.Element;
  chip(fit: WorkspaceChipFit, onFitWidths: (widths: number[]) => void): JSX.Element;
  plusKinds: readonly PlusMenuKind[];
  memoryBank?: string | null;
  onPlus(kind: Exclude<PlusMenuKind, "autocomplete">): void;
  /** Above the field, inside the frame (the session's hint line). */
  aboveField?: JSX.Element;
  contextTurns(): readonly string[];
  contextText?: string;
  suggestedGhost?: string;
  hintExternal?: boolean;
  onHintVisibilityChange?: (visible: boolean) => void;
  /** The toolbar's fit, for a composer that lays out around it. */
  onFit?: (fit: ComposerToolbarFit) => void;
  /** Closes the friend picker (the frame hands the closer out). */
  friendPickerClose?: (close: () => void) => void;
  root?: (element: HTMLDivElement) => void;
}

const widthOf = (element: Element | undefined) => (element ? element.getBoundingClientRect().width : 0);

export function ComposerFrame(props: ComposerFrameProps): JSX.Element {
  const core = props.core;
  let frame!: HTMLDivElement;
  let input!: HTMLInputElement;
  let row!: HTMLDivElement;
  let optional: HTMLDivElement | undefined;
  let actions!: HTMLDivElement;
  let polishSlot!: HTMLSpanElement;
  let closeFriendPicker: () => void = () => {};

  // --- toolbar fit ---------------------------------------------------------------------------
  // The same widths again (every resize of the chip reports) refit nothing.
  const [chipWidths, setChipWidths] = createSignal<number[]>([], {
    equals: (before, after) => before.length === after.length && before.every((width, at) => width === after[at]),
  });
  const [measures, setMeasures] = createSignal({ row: 0, optional: 0, actions: 0, polish: 0 });
  const fit = createMemo<ComposerToolbarFit>(() => {
    const m = measures();
    if (m.row <= 0) return UNMEASURED_TOOLBAR_FIT;
    const result = fitComposerToolbar({ ...m, chipWidths: chipWidths() });
    props.onFit?.(result);
    return result;
  });
  const measure = () =>
    setMeasures({ row: widthOf(row), optional: optional && optional.childElementCount > 0 ? widthOf(optional) : 0, actions: widthOf(actions), polish: widthOf(polishSlot) });
  onMount(() => {
    props.root?.(frame);
    // The observer's first report measures, after the page's layout and before its first paint:
    // measuring here would lay out the whole page once more in the middle of mounting it.
    if (typeof ResizeObserver === "undefined") return measure();
    const observer = new ResizeObserver(measure);
    for (const element of [row, optional, actions, polishSlot]) if (element) observer.observe(element);
    onCleanup(() => observer.disconnect());
  });

  // --- polish ------------------------------------------------------------------------------
  const [tracker, setTracker] = createSignal<ReturnType<typeof createSelectionTracker>>();
  onCleanup(() => tracker()?.dispose());
  const polishable = () => {
    const selection = tracker()?.selection();
    return Boolean(selection && canPolish(core.text(), selection.start, selection.end));
  };
  const polish = () => {
    const field = core.field();
    if (!field) return;
    void polishFieldSelection(field, props.contextTurns(), () => tracker()?.refresh());
  };

  // --- files -------------------------------------------------------------------------------
  const filesOf = (list: FileList | null | undefined) => (list ? [...list] : []);
  const dragsFiles = (event: DragEvent) => [...(event.dataTransfer?.types ?? [])].includes("Files");
  const onDragOver = (event: DragEvent) => {
    if (!dragsFiles(event)) return;
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = props.sending ? "none" : "copy";
    core.setDragOver(true);
  };
  const onDragLeave = (event: DragEvent) => {
    if (!(event.relatedTarget instanceof Node && frame.contains(event.relatedTarget))) core.setDragOver(false);
  };
  const onDrop = (event: DragEvent) => {
    if (!dragsFiles(event)) return;
    event.preventDefault();
    core.setDragOver(false);
    core.addFiles(filesOf(event.dataTransfer?.files));
  };
  const onPaste = (event: ClipboardEvent) => {
    const files = filesOf(event.clipboardData?.files);
    if (files.length === 0) return;
    event.preventDefault();
    core.addFiles(files, true);
  };

  // --- keys --------------------------------------------------------------------------------
  function onKeyDown(event: KeyboardEvent): void {
    if (core.slashKey(event, props.slashRows, props.onChooseSlash)) return;
    if (core.historyKey(event)) return;
    if (event.key === "Enter" && !event.shiftKey && !event.isComposing && event.keyCode !== 229) {
      event.preventDefault();
      props.onSend();
    }
  }

  // A press outside the composer and its popups, or focus moving into an embedded frame, closes
  // the friend picker and the slash popup.
  onMount(() => {
    const closePopups = () => {
      closeFriendPicker();
      core.closeSlash();
    };
    const onPointerDown = (event: PointerEvent) => {
      const target = event.target;
      if (!(target instanceof Element)) return;
      if (frame.contains(target) || target.closest("[data-popover-panel], [role=menu], [role=listbox]")) return;
      closePopups();
    };
    const onBlur = () => queueMicrotask(() => document.activeElement instanceof HTMLIFrameElement && closePopups());
    document.addEventListener("pointerdown", onPointerDown, true);
    window.addEventListener("blur", onBlur);
    onCleanup(() => {
      document.removeEventListener("pointerdown", onPointerDown, true);
      window.removeEventListener("blur", onBlur);
    });
  });

  const collapsed = () => fit().collapsed;
  const hiddenWhenCollapsed = () => (collapsed() ? { inert: true, "aria-hidden": "true" as const } : {});

  return (
    <div
      ref={frame}
      class="tovu-prompt relative flex flex-col rounded-2xl border bg-panel"
      classList={{ "border-accent": core.dragOver(), "border-panel-3": !core.dragOver() }}
      data-testid={props.testId}
      data-collapsed={collapsed() ? "" : undefined}
      data-fit={collapsed() ? "collapsed" : `level-${fit().chip.level}${fit().chip.hideWorkspace ? "-hidden" : ""}`}
      onDragOver={onDragOver}
      onDragEnter={onDragOver}
      onDragLeave={onDragLeave}
      onDrop={onDrop}
    >
      <AttachmentChips
        attachments={core.attachments()}
        pending={core.uploads()}
        visionUnsupported={props.visionUnsupported}
        remove={core.removeAttachment}
      />
      {props.aboveField}
      <div class="relative px-3 pt-2">
        <Show when={props.slashRows.length > 0}>
          <SlashPopup entries={[...props.slashRows]} highlight={core.highlight()} onHighlight={core.setHighlight} onChoose={props.onChooseSlash} />
        </Show>
        <MentionTextField
          value={core.text()}
          onValueChange={core.setText}
          placeholder={translate("composer.placeholder")}
          rows={2}
          height="60px"
          friends
          onKeyDown={onKeyDown}
          onPaste={onPaste}
          onInputExtra={() => core.trackCaret()}
          contextText={props.contextText}
          suggestedGhost={props.suggestedGhost}
          hintExternal={props.hintExternal}
          onHintVisibilityChange={props.onHintVisibilityChange}
          onFriendPickerOpen={(open) => open && core.closeSlash()}
          friendPickerClose={(close) => {
            closeFriendPicker = close;
            props.friendPickerClose?.(close);
          }}
          ref={(field) => {
            core.setField(field);
            const area = field.element;
            for (const name of ["click", "keyup", "focus"]) area.addEventListener(name, core.trackCaret);
            setTracker(createSelectionTracker(area, () => ({ start: field.selectionStart, end: field.selectionEnd })));
          }}
        />
      </div>
      <input
        ref={input}
        type="file"
        multiple
        hidden
        data-testid="composer-file-input"
        onChange={(event) => {
          const files = filesOf(event.currentTarget.files);
          event.currentTarget.value = "";
          core.addFiles(files);
        }}
      />
      <div ref={row} class="tovu-prompt-toolbar flex items-center justify-between gap-2 px-1.5 pb-1.5 pt-1" data-testid="composer-toolbar">
        <div class={`flex min-w-0 items-center ${fit().tight ? "gap-1" : "gap-2"}`}>
          <ComposerPlusMenu
            kinds={props.plusKinds}
            tight={fit().tight}
            memoryBank={props.memoryBank}
            onChoose={(kind) => (kind === "attach" ? input.click() : props.onPlus(kind))}
          />
          {props.chip(fit().chip, setChipWidths)}
          <span ref={polishSlot} class="inline-flex" classList={{ "invisible absolute": collapsed() }} {...hiddenWhenCollapsed()}>
            <Show when={polishable()}>
              <button
                type="button"
                class="tovu-touch inline-flex h-7 w-7 items-center justify-center rounded-md text-muted hover:bg-panel-2 hover:text-fg disabled:opacity-60"
                title={translate("session.polishTip")}
                aria-label={translate("session.polishTip")}
                data-testid="polish-button"
                disabled={polishesInFlight() > 0}
                onMouseDown={(event) => event.preventDefault()}
                onClick={polish}
              >
                <WandSparkles size={15} classList={{ "tovu-icon-blink": polishesInFlight() > 0 }} />
              </button>
            </Show>
          </span>
        </div>
        <div class="flex shrink-0 items-center gap-2">
          <div ref={optional} class="flex items-center gap-1" classList={{ "invisible absolute right-0": collapsed() }} data-testid="composer-optional" {...hiddenWhenCollapsed()}>
            {props.optional}
          </div>
          <div ref={actions} class="flex items-center gap-1">
            {props.mic}
            {props.sendControl}
          </div>
        </div>
      </div>
    </div>
  );
}
