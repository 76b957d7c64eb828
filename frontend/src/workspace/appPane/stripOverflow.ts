// Which tabs the strip shows and which it lists behind the overflow button. Pure: the caller
// measures the strip, the layout buttons and the tab texts.

export const TAB_GAP = 4;
const OVERFLOW_BUTTON_ROOM = 40;

export interface TabWidthInput {
  /** The title's rendered width (fractions allowed). */
  textWidth: number;
  closable: boolean;
  updating: boolean;
}

/** A tab's width: padding, icon and gap, the title (at most 240 px), close button, spinner. */
export function tabWidth(input: TabWidthInput): number {
  const content = 2 + 5 * 2 + 18 + 4 + Math.min(240, Math.ceil(input.textWidth)) + (input.closable ? 15 : 0) + (input.updating ? 16 : 0);
  return Math.max(56, content) + 1;
}

export interface Box {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

/** How far the window's layout buttons reach into the strip (plus 8 px of air), or 0. */
export function layoutButtonsOverlap(strip: Box, buttons: Box | null): number {
  if (!buttons) return 0;
  const intersects = buttons.left < strip.right && buttons.right > strip.left && buttons.top < strip.bottom && buttons.bottom > strip.top;
  return intersects ? Math.ceil(strip.right - buttons.left) + 8 : 0;
}

/** The width the tabs may take: the strip less its padding, the "+" button, the overlap and air. */
export const availableWidth = (stripWidth: number, overlap: number): number => stripWidth - 16 - 40 - Math.max(0, overlap) - 15;

export interface StripLayout {
  /** Indexes of the shown tabs, in strip order (the active tab may come last). */
  visible: number[];
  /** Indexes of the tabs behind the overflow button. */
  hidden: number[];
}

/** All tabs when they fit; else those that fit beside the overflow button, with the active tab
 * always among them (appended after dropping tabs from the end), and at least the first. */
export function layoutStrip(widths: number[], activeIndex: number, available: number): StripLayout {
  const all = widths.map((_, index) => index);
  const total = widths.reduce((sum, width) => sum + width, 0) + Math.max(0, widths.length - 1) * TAB_GAP;
  if (total <= available) return { visible: all, hidden: [] };

  const room = available - OVERFLOW_BUTTON_ROOM;
  const used = (indexes: number[]) => indexes.reduce((sum, index) => sum + widths[index]!, 0) + Math.max(0, indexes.length - 1) * TAB_GAP;
  const visible: number[] = [];
  for (const index of all) {
    if (used([...visible, index]) > room) break;
    visible.push(index);
  }
  if (activeIndex >= 0 && activeIndex < widths.length && !visible.includes(activeIndex)) {
    while (visible.length > 0 && used([...visible, activeIndex]) > room) visible.pop();
    visible.push(activeIndex);
  }
  if (visible.length === 0 && widths.length > 0) visible.push(0);
  return { visible, hidden: all.filter((index) => !visible.includes(index)) };
}

/** Measures text widths in a font, cached per font and text; 13 px a character when the canvas
 * cannot measure. */
export function createTextMeasurer(measure: ((font: string, text: string) => number | null) | null = canvasMeasure()) {
  const cache = new Map<string, number>();
  return (fontFamily: string, text: string): number => {
    const font = `750 13px ${fontFamily}`;
    const key = `${font}\u0000${text}`;
    const known = cache.get(key);
    if (known !== undefined) return known;
    const measured = measure?.(font, text);
    const width = typeof measured === "number" && Number.isFinite(measured) ? measured : [...text].length * 13;
    cache.set(key, width);
    return width;
  };
}

function canvasMeasure(): ((font: string, text: string) => number | null) | null {
  if (typeof document === "undefined") return null;
  let context: CanvasRenderingContext2D | null = null;
  try {
    context = document.createElement("canvas").getContext("2d");
  } catch {
    context = null;
  }
  if (!context) return null;
  const canvas = context;
  return (font, text) => {
    canvas.font = font;
    return canvas.measureText(text).width;
  };
}
