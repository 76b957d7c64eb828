// The sketchpad's records and fixed figures. Boards are measured in board units: a board is always
// 1600 × 1000 of them, whatever size the canvas is shown at.

export type StrokeTool = "pen" | "line" | "arrow" | "rect" | "ellipse" | "eraser" | "fill";

export interface BoardPoint {
  x: number;
  y: number;
}

/** One mark on a board. Pen and eraser keep every point; the shapes keep their first and last
 * point; a fill keeps its seed. */
export interface Stroke {
  tool: StrokeTool;
  /** "#rrggbb". */
  color: string;
  /** Board units; 0 for a fill. */
  width: number;
  points: BoardPoint[];
}

export interface Board {
  /** "sb_" + the creation time in ms, base 36. */
  id: string;
  name: string;
  width: number;
  height: number;
  strokes: Stroke[];
  /** PNG data URL of the thumbnail; empty until first stored. */
  preview: string;
  createdAt: number;
  updatedAt: number;
}

export const BOARD_WIDTH = 1600;
export const BOARD_HEIGHT = 1000;
export const MAX_BOARDS = 50;
export const DEFAULT_BACKGROUND = "#FCFCFA";
export const DEFAULT_INK = "#23252D";
export const PALETTE = ["#23252D", "#6B7280", "#8B5CF6", "#3B82F6", "#10B981", "#F59E0B", "#EF4444", "#EC4899"] as const;
export const TOOLS: readonly StrokeTool[] = ["pen", "line", "arrow", "rect", "ellipse", "eraser", "fill"];
export const DEFAULT_WIDTH = 4;
export const MIN_WIDTH = 1;
export const MAX_WIDTH = 24;
export const SAVE_DELAY_MS = 700;
export const CONFIRM_WINDOW_MS = 3000;
/** The largest picture handed to a composer: 8 MiB. */
export const PICTURE_LIMIT_BYTES = 8 * 1024 * 1024;
export const THUMBNAIL_WIDTH = 96;
export const FILL_TOLERANCE = 32;
export const GRID_STEP = 40;

export const eraserWidth = (width: number): number => Math.max(16, width * 4);

export function newBoard(name: string, now: number): Board {
  return { id: `sb_${now.toString(36)}`, name, width: BOARD_WIDTH, height: BOARD_HEIGHT, strokes: [], preview: "", createdAt: now, updatedAt: now };
}

/** The name of a new board: the untitled word and one more than the largest number already
 * following it ("画板 1", "画板 3" → "画板 4"), or 1 when none does. */
export function nextBoardName(existing: readonly string[], untitled: string): string {
  const pattern = new RegExp(`^${untitled.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")} (\\d+)$`);
  let largest = 0;
  for (const name of existing) {
    const match = pattern.exec(name);
    if (match) largest = Math.max(largest, Number(match[1]));
  }
  return `${untitled} ${largest + 1}`;
}

/** A theme colour as "#rrggbb" when it is an opaque hexadecimal or rgb() colour, else null. */
export function hexColour(text: string): string | null {
  const value = text.trim().toLowerCase();
  const short = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/.exec(value);
  if (short) return `#${short[1]}${short[1]}${short[2]}${short[2]}${short[3]}${short[3]}`;
  if (/^#[0-9a-f]{6}$/.test(value)) return value;
  const rgb = /^rgba?\(\s*(\d{1,3})[\s,]+(\d{1,3})[\s,]+(\d{1,3})\s*(?:[,/]\s*(1|1\.0+|100%)\s*)?\)$/.exec(value);
  if (rgb) {
    const parts = [rgb[1], rgb[2], rgb[3]].map(Number);
    if (parts.every((part) => part <= 255)) return `#${parts.map((part) => part.toString(16).padStart(2, "0")).join("")}`;
  }
  return null;
}
