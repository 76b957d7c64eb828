// Seams of the composers to pieces that land after them: the sketchpad (its overlay and its
// one-slot hand-over of a finished picture) and the session page's dock, chips, meter and
// next-action suggestions.
import type { JSX } from "solid-js";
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

// ---- the session page's chips ----

export interface SessionChipProps {
  /** The session's runtime store (typed by its owner). */
  store: unknown;
}

export interface SessionChips {
  /** The status row above the composer; `width` is the row's width. */
  StatusDock(props: SessionChipProps & { width: number }): JSX.Element;
  ModelChip(props: SessionChipProps): JSX.Element;
  ThinkingChip(props: SessionChipProps): JSX.Element;
  UsageMeter(props: SessionChipProps): JSX.Element;
}

// Until the dock lands the composer shows no chips.
export const sessionChipsSeam = createSeam<SessionChips>("sessionChips", "functions", "the status dock, session chips and meters", {
  StatusDock: () => null,
  ModelChip: () => null,
  ThinkingChip: () => null,
  UsageMeter: () => null,
});

export interface NextActionSuggestions {
  noteSessionIdle(input: { sessionId: string; busy: boolean; contextText: string }): void;
  /** The suggestion for the session (tracked), or null. */
  nextActionSuggestion(sessionId: string): string | null;
  clearNextActionSuggestion(sessionId?: string): void;
}

export const nextActionSeam = createSeam<NextActionSuggestions>("nextActions", "functions", "next-action suggestions", {
  noteSessionIdle: () => {},
  nextActionSuggestion: () => null,
  clearNextActionSuggestion: () => {},
});
