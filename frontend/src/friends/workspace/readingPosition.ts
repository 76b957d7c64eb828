// The reading position as arithmetic on rectangles, apart from the DOM: what the history list
// measures goes in, a position (or the scroll correction that restores one) comes out.
import type { FriendMessage } from "./records";
import { BOTTOM, type ReadingPosition } from "./readingStore";

/** Within this distance of the end the reader is at the bottom (and the thread is marked read). */
export const BOTTOM_SLACK_PX = 60;
/** Nearer than this to an end the next page in that direction loads. */
export const PAGE_EDGE_PX = 100;

export interface VerticalRect {
  top: number;
  bottom: number;
}

export interface AnchorRect extends VerticalRect {
  key: string;
  seq: number;
}

export interface ListGeometry {
  /** The scrolling viewport. */
  viewport: VerticalRect;
  /** The scrolled content (its rectangle moves with the scroll). */
  content: VerticalRect;
  /** The messages in list order, with their anchor keys and sequences. */
  anchors: readonly AnchorRect[];
  /** Newer pages exist that the list does not hold yet. */
  newerPending: boolean;
}

/** A message's key for reading positions: its request, else its event, else its sequence. */
export function friendMessageAnchor(message: Pick<FriendMessage, "requestId" | "eventId" | "seq">): string {
  if (message.requestId) return `request:${message.requestId}`;
  if (message.eventId) return `event:${message.eventId}`;
  return `sequence:${message.seq}`;
}

export const distanceToEnd = (geometry: Pick<ListGeometry, "viewport" | "content">) => geometry.content.bottom - geometry.viewport.bottom;
export const distanceToStart = (geometry: Pick<ListGeometry, "viewport" | "content">) => geometry.viewport.top - geometry.content.top;

/** At the bottom (no newer pages, at most 60 px from the end), else the first message reaching below the top. */
export function measureReadingPosition(geometry: ListGeometry): ReadingPosition {
  if (!geometry.newerPending && distanceToEnd(geometry) <= BOTTOM_SLACK_PX) return { ...BOTTOM };
  const top = geometry.viewport.top;
  const anchor = geometry.anchors.find((rect) => rect.bottom > top + 1 && rect.seq > 0 && rect.key !== "");
  if (!anchor) return { ...BOTTOM };
  return { atBottom: false, key: anchor.key, seq: anchor.seq, offset: anchor.top - top };
}

/** How far to scroll (positive: down) so the anchor sits `offset` px below the viewport's top again. */
export function anchorCorrection(position: ReadingPosition, viewport: VerticalRect, anchor: VerticalRect): number {
  return anchor.top - viewport.top - position.offset;
}
