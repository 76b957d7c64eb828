// Seam of the composers to the sketchpad, which lands after them: its overlay and its one-slot
// hand-over of a finished picture.
import { createSeam, placeholderCall } from "./seam";

// ---- sketchpad ----

/** A finished board, as the sketchpad hands it to the composer on screen. */
export interface SketchPicture {
  mime: "image/png";
  name: string;
  /** A data URL. */
  url: string;
  size: number;
}

export interface SketchpadHandOver {
  /** Opens the sketchpad overlay over the workspace. */
  open(): void;
  /** The picture waiting in the hand-over slot (tracked), or null. */
  waiting(): SketchPicture | null;
  /** Takes the waiting picture out of the slot. */
  take(): SketchPicture | null;
}

const SKETCHPAD_COMING = "the sketchpad";
export const sketchpadSeam = createSeam<SketchpadHandOver>("sketchpad", "functions", SKETCHPAD_COMING, {
  open: () => placeholderCall("sketchpad", SKETCHPAD_COMING),
  waiting: () => null,
  take: () => null,
});
