// What the sketchpad shares with the rest of the window, kept small and loaded with the workspace:
// whether its overlay is open, and the one-slot hand-over of a finished picture to the composer
// on screen. The editor itself is a chunk of its own, fetched when the overlay first opens.
import { createSignal } from "solid-js";

/** A finished board as a PNG picture. */
export interface SketchPicture {
  mime: "image/png";
  name: string;
  /** A data URL. */
  url: string;
  size: number;
}

const [isOpen, setOpen] = createSignal(false);
const [slot, setSlot] = createSignal<SketchPicture | null>(null);

export const sketchpadOpen = isOpen;
export const openSketchpad = (): void => void setOpen(true);
export const closeSketchpad = (): void => void setOpen(false);

/** The picture waiting for a composer (tracked), or null. */
export const waitingSketch = slot;

/** Puts a picture in the slot, replacing one that no composer took. */
export function handOverSketch(picture: SketchPicture): void {
  setSlot(picture);
}

/** Takes the waiting picture out of the slot. */
export function takeSketch(): SketchPicture | null {
  const picture = slot();
  if (picture) setSlot(null);
  return picture;
}
