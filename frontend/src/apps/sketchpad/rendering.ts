// Drawing boards onto canvases. The strokes live on an off-screen ink layer of board size with a
// transparent background; the visible canvas is the background, the dot grid and the ink layer
// scaled on top. Pictures (thumbnail, export, hand-over) are background plus ink, without grid.
import { BOARD_HEIGHT, BOARD_WIDTH, eraserWidth, FILL_TOLERANCE, GRID_STEP, type Stroke } from "./board";
import { floodFillMask, paintMask, rgbOf } from "./floodFill";
import { arrowHeads } from "./geometry";

type Context = CanvasRenderingContext2D;

function polyline(context: Context, points: Stroke["points"]): void {
  context.beginPath();
  context.moveTo(points[0]!.x, points[0]!.y);
  for (const point of points.slice(1)) context.lineTo(point.x, point.y);
  context.stroke();
}

/** Draws a stroke (not a fill) in board units; nothing for fewer than two points. */
export function drawStroke(context: Context, stroke: Stroke): void {
  const points = stroke.points;
  if (stroke.tool === "fill" || points.length < 2) return;
  const first = points[0]!;
  const last = points[points.length - 1]!;
  context.save();
  context.lineCap = "round";
  context.lineJoin = "round";
  context.strokeStyle = stroke.color;
  context.lineWidth = stroke.width;
  if (stroke.tool === "eraser") {
    context.globalCompositeOperation = "destination-out";
    context.lineWidth = eraserWidth(stroke.width);
  }
  switch (stroke.tool) {
    case "pen":
    case "eraser":
      polyline(context, points);
      break;
    case "line":
      polyline(context, [first, last]);
      break;
    case "arrow":
      polyline(context, [first, last]);
      for (const head of arrowHeads(first, last, stroke.width)) polyline(context, head);
      break;
    case "rect":
      context.strokeRect(Math.min(first.x, last.x), Math.min(first.y, last.y), Math.abs(last.x - first.x), Math.abs(last.y - first.y));
      break;
    case "ellipse":
      context.beginPath();
      context.ellipse((first.x + last.x) / 2, (first.y + last.y) / 2, Math.abs(last.x - first.x) / 2, Math.abs(last.y - first.y) / 2, 0, 0, Math.PI * 2);
      context.stroke();
      break;
  }
  context.restore();
}

/** Draws one freehand segment straight onto the visible canvas while a pen or eraser moves; the
 * eraser shows as a pen in the background colour until the stroke is committed. */
export function drawSegment(context: Context, stroke: Stroke, from: Stroke["points"][number], to: Stroke["points"][number], background: string): void {
  const eraser = stroke.tool === "eraser";
  drawStroke(context, { tool: "pen", color: eraser ? background : stroke.color, width: eraser ? eraserWidth(stroke.width) : stroke.width, points: [from, to] });
}

function createCanvas(width: number, height: number): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

/** The off-screen layer holding a board's strokes. */
export class InkLayer {
  readonly canvas = createCanvas(BOARD_WIDTH, BOARD_HEIGHT);
  private readonly context = this.canvas.getContext("2d", { willReadFrequently: true })!;
  // Background plus ink, composed for the paint bucket to look at.
  private readonly scratch = createCanvas(BOARD_WIDTH, BOARD_HEIGHT).getContext("2d", { willReadFrequently: true })!;

  /** Clears the layer and replays every stroke in order. */
  rebuild(strokes: readonly Stroke[], background: string): void {
    this.context.clearRect(0, 0, BOARD_WIDTH, BOARD_HEIGHT);
    for (const stroke of strokes) this.apply(stroke, background);
  }

  /** Adds one stroke: a fill by the paint bucket, anything else by drawing. */
  apply(stroke: Stroke, background: string): void {
    if (stroke.tool === "fill") this.fill(stroke, background);
    else drawStroke(this.context, stroke);
  }

  private fill(stroke: Stroke, background: string): void {
    const seed = stroke.points[0];
    if (!seed) return;
    this.scratch.fillStyle = background;
    this.scratch.fillRect(0, 0, BOARD_WIDTH, BOARD_HEIGHT);
    this.scratch.drawImage(this.canvas, 0, 0);
    const picture = this.scratch.getImageData(0, 0, BOARD_WIDTH, BOARD_HEIGHT);
    const mask = floodFillMask(picture.data, BOARD_WIDTH, BOARD_HEIGHT, seed.x, seed.y, FILL_TOLERANCE);
    if (!mask) return;
    const ink = this.context.getImageData(0, 0, BOARD_WIDTH, BOARD_HEIGHT);
    paintMask(ink.data, mask, rgbOf(stroke.color));
    this.context.putImageData(ink, 0, 0);
  }
}

/** Background, dot grid and ink on the visible canvas, whose backing size may be anything. */
export function drawVisible(canvas: HTMLCanvasElement, ink: HTMLCanvasElement, colours: { background: string; ink: string }): void {
  const context = canvas.getContext("2d")!;
  const scaleX = canvas.width / BOARD_WIDTH;
  const scaleY = canvas.height / BOARD_HEIGHT;
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.globalAlpha = 1;
  context.globalCompositeOperation = "source-over";
  context.fillStyle = colours.background;
  context.fillRect(0, 0, canvas.width, canvas.height);
  context.setTransform(scaleX, 0, 0, scaleY, 0, 0);
  context.globalAlpha = 0.12;
  context.fillStyle = colours.ink;
  for (let x = GRID_STEP; x < BOARD_WIDTH; x += GRID_STEP) {
    for (let y = GRID_STEP; y < BOARD_HEIGHT; y += GRID_STEP) context.fillRect(x - 1, y - 1, 2, 2);
  }
  context.globalAlpha = 1;
  context.drawImage(ink, 0, 0, BOARD_WIDTH, BOARD_HEIGHT);
}

/** The visible canvas's context set to draw in board units (for previews and freehand segments). */
export function boardContext(canvas: HTMLCanvasElement): Context {
  const context = canvas.getContext("2d")!;
  context.setTransform(canvas.width / BOARD_WIDTH, 0, 0, canvas.height / BOARD_HEIGHT, 0, 0);
  return context;
}

/** Background plus ink as a PNG data URL, at `scale` of the board's size. */
export function renderPicture(ink: HTMLCanvasElement, background: string, scale = 1): string {
  const width = Math.max(1, Math.round(BOARD_WIDTH * scale));
  const height = Math.max(1, Math.round(BOARD_HEIGHT * scale));
  const canvas = createCanvas(width, height);
  const context = canvas.getContext("2d")!;
  context.fillStyle = background;
  context.fillRect(0, 0, width, height);
  context.imageSmoothingQuality = "high";
  context.drawImage(ink, 0, 0, width, height);
  return canvas.toDataURL("image/png");
}

/** The byte size of a data URL's Base64 payload, estimated as ⌊0.75 × its length⌋. */
export function dataUrlBytes(url: string): number {
  const comma = url.indexOf(",");
  return Math.floor(0.75 * (comma < 0 ? url.length : url.length - comma - 1));
}
