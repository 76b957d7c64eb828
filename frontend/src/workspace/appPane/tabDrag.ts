// Where a dragged tab lands in the strip: pure geometry over the other tabs' boxes (strip
// coordinates, in strip order).

export const DRAG_START_PX = 5;
export const PREVIEW_OFFSET_PX = 12;

export interface TabBox {
  left: number;
  right: number;
}

/** The first other tab whose midpoint lies right of the pointer, else the end. */
export function dropIndex(others: TabBox[], x: number): number {
  const index = others.findIndex((box) => (box.left + box.right) / 2 > x);
  return index < 0 ? others.length : index;
}

/** Where the insert indicator is drawn for the pointer at x. */
export function dropIndicatorX(others: TabBox[], x: number, stripWidth: number): number {
  if (others.length === 0) return 12;
  const index = dropIndex(others, x);
  if (index < others.length) return Math.max(8, others[index]!.left - 2);
  return Math.min(stripWidth - 8, others[others.length - 1]!.right + 2);
}
