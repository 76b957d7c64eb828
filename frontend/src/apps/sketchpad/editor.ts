// The sketchpad's editor: the open board, its strokes, undo and redo, the history of boards and
// the automatic save. The view hands it the visible canvas and pointer positions in board units.
import { batch, createSignal } from "solid-js";
import {
  CONFIRM_WINDOW_MS,
  DEFAULT_BACKGROUND,
  DEFAULT_INK,
  DEFAULT_WIDTH,
  hexColour,
  newBoard,
  nextBoardName,
  SAVE_DELAY_MS,
  THUMBNAIL_WIDTH,
  BOARD_WIDTH,
  type Board,
  type BoardPoint,
  type Stroke,
  type StrokeTool,
} from "./board";
import type { BoardStore } from "./boardStore";
import { createArmedAction } from "./armed";
import { boardContext, drawSegment, drawStroke, drawVisible, InkLayer, renderPicture } from "./rendering";

export type SaveState = "idle" | "dirty" | "saving" | "saved";

export interface ThemeColours {
  background: string;
  ink: string;
}

export interface EditorDeps {
  store: BoardStore;
  now(): number;
  /** The untitled word new boards are named after. */
  untitled(): string;
  /** Shows a warning: a save or a removal failed. */
  warn(key: "sketchpad.saveFailed" | "sketchpad.deleteFailed"): void;
  /** The theme's colours now. */
  themeColours(): ThemeColours;
}

/** The theme's board colours from its variables, with the sketchpad's own where they are unusable. */
export function readThemeColours(root: HTMLElement = document.documentElement): ThemeColours {
  const style = getComputedStyle(root);
  return {
    background: hexColour(style.getPropertyValue("--ma-base")) ?? DEFAULT_BACKGROUND,
    ink: hexColour(style.getPropertyValue("--ma-fg")) ?? DEFAULT_INK,
  };
}

export function createSketchpadEditor(deps: EditorDeps) {
  const ink = new InkLayer();
  const [board, setBoard] = createSignal<Board | null>(null);
  const [history, setHistory] = createSignal<Board[]>([]);
  const [saveState, setSaveState] = createSignal<SaveState>("idle");
  const [tool, setTool] = createSignal<StrokeTool>("pen");
  const [colours, setColours] = createSignal<ThemeColours>(deps.themeColours());
  const [colour, setColour] = createSignal(colours().ink);
  const [width, setWidth] = createSignal(DEFAULT_WIDTH);
  const [redoStack, setRedoStack] = createSignal<Stroke[]>([]);
  const clearArm = createArmedAction<"clear">(CONFIRM_WINDOW_MS);
  const deleteArm = createArmedAction<string>(CONFIRM_WINDOW_MS);

  let canvas: HTMLCanvasElement | null = null;
  let saveTimer: ReturnType<typeof setTimeout> | undefined;
  // Changes since the board was opened; a save only reports "saved" when none came during it.
  let revision = 0;
  let storedBefore = false;
  let nameEdited = false;
  let historyGeneration = 0;
  let inProgress: Stroke | null = null;
  // The save of the open board under way, if any.
  let running: Promise<boolean> | null = null;

  const worthStoring = (current: Board) => storedBefore || nameEdited || current.strokes.length > 0;

  function redraw(): void {
    if (canvas) drawVisible(canvas, ink.canvas, colours());
  }

  function rebuild(): void {
    ink.rebuild(board()?.strokes ?? [], colours().background);
    redraw();
  }

  async function reloadHistory(): Promise<void> {
    const generation = ++historyGeneration;
    const boards = await deps.store.list();
    if (generation === historyGeneration) setHistory(boards);
  }

  function cancelSaveDelay(): void {
    clearTimeout(saveTimer);
    saveTimer = undefined;
  }

  function scheduleSave(): void {
    revision++;
    setSaveState("dirty");
    cancelSaveDelay();
    saveTimer = setTimeout(() => void save(), SAVE_DELAY_MS);
  }

  /** The open board as it stands, with a thumbnail drawn from the ink layer now. */
  function snapshot(current: Board): Board {
    const preview = renderPicture(ink.canvas, colours().background, THUMBNAIL_WIDTH / BOARD_WIDTH);
    return { ...current, strokes: current.strokes.slice(), preview, updatedAt: deps.now() };
  }

  /** Stores a snapshot. Only while its board is still the open one does the outcome show in the
   * save state; a board left behind is saved quietly (a failure still warns). */
  async function store(saved: Board, startRevision: number): Promise<boolean> {
    const stillOpen = () => board()?.id === saved.id;
    try {
      await deps.store.save(saved);
      if (stillOpen()) {
        storedBefore = true;
        setBoard((current) => (current ? { ...current, preview: saved.preview, updatedAt: saved.updatedAt } : current));
        if (revision === startRevision) setSaveState("saved");
      }
      void reloadHistory().catch(() => undefined);
      return true;
    } catch {
      if (stillOpen()) setSaveState("dirty");
      deps.warn("sketchpad.saveFailed");
      return false;
    }
  }

  /** Saves the open board now (not waiting for the delay). */
  async function save(): Promise<boolean> {
    cancelSaveDelay();
    const current = board();
    if (!current) return true;
    if (!worthStoring(current)) {
      setSaveState("idle");
      return true;
    }
    setSaveState("saving");
    const run = store(snapshot(current), revision);
    running = run;
    void run.finally(() => {
      if (running === run) running = null;
    });
    return run;
  }

  /** Saves the open board when a change is waiting, or waits for the save under way; answers
   * once the board is stored. */
  async function saveIfDirty(): Promise<boolean> {
    cancelSaveDelay();
    if (saveState() === "dirty") return save();
    return running ?? true;
  }

  function open(next: Board): void {
    const current = board();
    if (current?.id === next.id) return;
    cancelSaveDelay();
    if (current && worthStoring(current) && saveState() === "dirty") {
      // Snapshot now, while the ink layer still holds this board; the switch does not wait for it.
      void store(snapshot(current), revision);
    }
    inProgress = null;
    revision++;
    storedBefore = next.strokes.length > 0 || next.preview !== "";
    nameEdited = false;
    batch(() => {
      setBoard(next);
      setRedoStack([]);
      clearArm.reset();
      setSaveState(storedBefore ? "saved" : "idle");
    });
    rebuild();
  }

  function openNew(): void {
    open(newBoard(nextBoardName(history().map((entry) => entry.name), deps.untitled()), deps.now()));
  }

  function setStrokes(strokes: Stroke[], redo: Stroke[]): void {
    batch(() => {
      setBoard((current) => (current ? { ...current, strokes } : current));
      setRedoStack(redo);
    });
  }

  function commit(stroke: Stroke): void {
    const current = board();
    if (!current) return;
    setStrokes([...current.strokes, stroke], []);
    ink.apply(stroke, colours().background);
    redraw();
    scheduleSave();
  }

  return {
    board,
    history,
    saveState,
    tool,
    colour,
    colours,
    width,
    strokeCount: () => board()?.strokes.length ?? 0,
    redoCount: () => redoStack().length,
    clearArmed: () => clearArm.armed() === "clear",
    deleteArmed: deleteArm.armed,
    inkCanvas: ink.canvas,

    /** Reads the theme, loads the history and opens the newest board, else a new one. */
    async start(): Promise<void> {
      let boards: Board[] = [];
      try {
        boards = await deps.store.list();
      } catch {
        // Without a readable history the editor still works on a new board.
      }
      setHistory(boards);
      if (!board()) {
        if (boards[0]) open(boards[0]);
        else openNew();
      }
    },

    attachCanvas(element: HTMLCanvasElement | null): void {
      canvas = element;
      redraw();
    },
    redraw,

    chooseTool: (next: StrokeTool) => setTool(next),
    chooseColour(next: string): void {
      batch(() => {
        setColour(next);
        if (tool() === "eraser") setTool("pen");
      });
    },
    chooseWidth: (next: number) => setWidth(next),

    pointerDown(point: BoardPoint): "capture" | "done" | "none" {
      if (!board()) return "none";
      if (tool() === "fill") {
        commit({ tool: "fill", color: colour(), width: 0, points: [point] });
        return "done";
      }
      const freehand = tool() === "pen" || tool() === "eraser";
      inProgress = { tool: tool(), color: colour(), width: width(), points: freehand ? [point, point] : [point] };
      if (canvas && freehand) drawSegment(boardContext(canvas), inProgress, point, point, colours().background);
      return "capture";
    },
    pointerMove(point: BoardPoint): void {
      const stroke = inProgress;
      if (!stroke || !canvas) return;
      if (stroke.tool === "pen" || stroke.tool === "eraser") {
        const last = stroke.points[stroke.points.length - 1]!;
        drawSegment(boardContext(canvas), stroke, last, point, colours().background);
        stroke.points.push(point);
      } else {
        stroke.points = [stroke.points[0]!, point];
        redraw();
        drawStroke(boardContext(canvas), stroke);
      }
    },
    pointerUp(): void {
      const stroke = inProgress;
      inProgress = null;
      // A shape clicked without moving has nothing to draw.
      if (stroke && stroke.points.length >= 2) commit(stroke);
      else redraw();
    },
    pointerCancel(): void {
      inProgress = null;
      redraw();
    },
    drawing: () => inProgress !== null,

    undo(): void {
      const current = board();
      if (!current || current.strokes.length === 0) return;
      setStrokes(current.strokes.slice(0, -1), [...redoStack(), current.strokes[current.strokes.length - 1]!]);
      rebuild();
      scheduleSave();
    },
    redo(): void {
      const current = board();
      const redo = redoStack();
      if (!current || redo.length === 0) return;
      setStrokes([...current.strokes, redo[redo.length - 1]!], redo.slice(0, -1));
      rebuild();
      scheduleSave();
    },
    /** The first press arms; a second within 3 s removes every stroke. */
    clear(): void {
      if (!board() || !clearArm.press("clear")) return;
      setStrokes([], []);
      rebuild();
      scheduleSave();
    },

    rename(name: string): void {
      if (!board()) return;
      setBoard((current) => (current ? { ...current, name } : current));
      nameEdited = true;
      scheduleSave();
    },

    open,
    openNew,
    /** The first press arms a board's badge; a second within 3 s removes the board. */
    async remove(id: string): Promise<void> {
      if (!deleteArm.press(id)) return;
      const wasOpen = board()?.id === id;
      const waiting = wasOpen && saveTimer !== undefined;
      // A save due for the board must not bring it back once it is gone.
      if (wasOpen) cancelSaveDelay();
      try {
        await deps.store.remove(id);
      } catch {
        deps.warn("sketchpad.deleteFailed");
        if (waiting) scheduleSave();
        return;
      }
      let boards: Board[];
      try {
        boards = await deps.store.list();
      } catch {
        boards = history().filter((entry) => entry.id !== id);
      }
      historyGeneration++;
      setHistory(boards);
      if (board()?.id !== id) return;
      // Nothing of the removed board is saved on the way out.
      setSaveState("idle");
      if (boards[0]) open(boards[0]);
      else openNew();
    },

    save,
    saveIfDirty,

    /** Reads the theme's colours again; a drawing colour that was the old ink follows the new one. */
    themeChanged(): void {
      const previous = colours();
      const next = deps.themeColours();
      batch(() => {
        setColours(next);
        if (colour() === previous.ink) setColour(next.ink);
      });
      rebuild();
    },

    /** The whole board at full size (background plus ink) as a PNG data URL. */
    picture: () => renderPicture(ink.canvas, colours().background, 1),

    dispose(): void {
      cancelSaveDelay();
      clearArm.reset();
      deleteArm.reset();
    },
  };
}

export type SketchpadEditor = ReturnType<typeof createSketchpadEditor>;
