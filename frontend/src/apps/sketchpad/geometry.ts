// Where the board sits on the stage and the shapes derived from a stroke's points.
import { BOARD_HEIGHT, BOARD_WIDTH, type BoardPoint } from "./board";

const STAGE_MARGIN = 16;

/** The canvas's scale: the board fitted into the stage with 16 px free on every side. */
export function layoutScale(stageWidth: number, stageHeight: number): number {
  return Math.max(0.05, Math.min((stageWidth - 2 * STAGE_MARGIN) / BOARD_WIDTH, (stageHeight - 2 * STAGE_MARGIN) / BOARD_HEIGHT));
}

/** The canvas's shown size in CSS pixels and its backing size in device pixels. */
export function canvasSize(scale: number, devicePixelRatio: number): { cssWidth: number; cssHeight: number; pixelWidth: number; pixelHeight: number } {
  const ratio = Math.max(1, Math.round(devicePixelRatio || 1));
  const cssWidth = BOARD_WIDTH * scale;
  const cssHeight = BOARD_HEIGHT * scale;
  return { cssWidth, cssHeight, pixelWidth: Math.max(1, Math.round(cssWidth * ratio)), pixelHeight: Math.max(1, Math.round(cssHeight * ratio)) };
}

const HEAD_ANGLE = (28 * Math.PI) / 180;

/** The two head lines of an arrow from `from` to `to`, each running from its outer end to the
 * tip, at 28° to either side of the shaft. */
export function arrowHeads(from: BoardPoint, to: BoardPoint, width: number): [BoardPoint, BoardPoint][] {
  const direction = Math.atan2(to.y - from.y, to.x - from.x);
  const length = Math.max(10, width * 3.5);
  return [direction - HEAD_ANGLE, direction + HEAD_ANGLE].map((angle) => [
    { x: to.x - length * Math.cos(angle), y: to.y - length * Math.sin(angle) },
    to,
  ]);
}

/** A pointer position in board units, from the canvas's shown rectangle. */
export function toBoardPoint(clientX: number, clientY: number, rect: { left: number; top: number; width: number; height: number }): BoardPoint {
  return {
    x: rect.width > 0 ? ((clientX - rect.left) / rect.width) * BOARD_WIDTH : 0,
    y: rect.height > 0 ? ((clientY - rect.top) / rect.height) * BOARD_HEIGHT : 0,
  };
}
