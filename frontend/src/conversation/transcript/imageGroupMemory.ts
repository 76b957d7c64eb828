// How many images each image group shows, remembered for the page: at most 256 entries, the
// oldest going first.
export const IMAGE_PAGE = 24;
export const IMAGE_MEMORY_LIMIT = 256;

const shown = new Map<string, number>();

const keyOf = (sessionId: string, rowId: string) => `${sessionId}\u0000${rowId}`;

export function shownImages(sessionId: string, rowId: string): number {
  return shown.get(keyOf(sessionId, rowId)) ?? IMAGE_PAGE;
}

export function rememberShownImages(sessionId: string, rowId: string, count: number): void {
  const key = keyOf(sessionId, rowId);
  shown.delete(key);
  shown.set(key, count);
  while (shown.size > IMAGE_MEMORY_LIMIT) shown.delete(shown.keys().next().value!);
}

export function forgetShownImages(): void {
  shown.clear();
}

export function rememberedImageGroups(): number {
  return shown.size;
}
