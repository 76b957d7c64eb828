// The paint bucket: which pixels a fill reaches, found on a plain RGBA buffer so that it runs (and
// is measured) outside a browser too.

/**
 * Marks every pixel reachable from the seed through its four neighbours whose red, green, blue
 * and alpha each differ from the seed pixel's by at most `tolerance`. Runs are scanned whole along
 * a row; the neighbouring rows' runs wait on a stack. Answers null for a seed outside the picture.
 */
export function floodFillMask(pixels: Uint8ClampedArray, width: number, height: number, seedX: number, seedY: number, tolerance: number): Uint8Array | null {
  if (!(seedX >= 0 && seedY >= 0 && seedX < width && seedY < height)) return null;
  const startX = Math.trunc(seedX);
  const startY = Math.trunc(seedY);
  const seed = (startY * width + startX) * 4;
  const red = pixels[seed]!;
  const green = pixels[seed + 1]!;
  const blue = pixels[seed + 2]!;
  const alpha = pixels[seed + 3]!;
  const mask = new Uint8Array(width * height);
  // Whole pixels as one word each: a pixel equal to the seed (most of a board) needs no channel
  // arithmetic.
  const words = pixels.byteOffset % 4 === 0 ? new Uint32Array(pixels.buffer, pixels.byteOffset, width * height) : null;
  const seedWord = words ? words[startY * width + startX]! : 0;
  const reachable = (index: number): boolean => {
    if (mask[index]) return false;
    if (words && words[index] === seedWord) return true;
    const at = index * 4;
    return (
      Math.abs(pixels[at]! - red) <= tolerance &&
      Math.abs(pixels[at + 1]! - green) <= tolerance &&
      Math.abs(pixels[at + 2]! - blue) <= tolerance &&
      Math.abs(pixels[at + 3]! - alpha) <= tolerance
    );
  };

  const stack: number[] = [startX, startY];
  while (stack.length > 0) {
    const y = stack.pop()!;
    const x = stack.pop()!;
    const row = y * width;
    if (!reachable(row + x)) continue;
    let left = x;
    while (left > 0 && reachable(row + left - 1)) left--;
    let right = x;
    while (right < width - 1 && reachable(row + right + 1)) right++;
    mask.fill(1, row + left, row + right + 1);
    for (const next of [y - 1, y + 1]) {
      if (next < 0 || next >= height) continue;
      const nextRow = next * width;
      // One entry per run of reachable pixels above or below this run: its leftmost pixel.
      let inRun = false;
      for (let column = left; column <= right; column++) {
        const open = reachable(nextRow + column);
        if (open && !inRun) stack.push(column, next);
        inRun = open;
      }
    }
  }
  return mask;
}

/** Sets every marked pixel to the colour, fully opaque. */
export function paintMask(pixels: Uint8ClampedArray, mask: Uint8Array, colour: { r: number; g: number; b: number }): void {
  for (let index = 0; index < mask.length; index++) {
    if (!mask[index]) continue;
    const at = index * 4;
    pixels[at] = colour.r;
    pixels[at + 1] = colour.g;
    pixels[at + 2] = colour.b;
    pixels[at + 3] = 255;
  }
}

/** "#rrggbb" as its three channels. */
export function rgbOf(hex: string): { r: number; g: number; b: number } {
  const value = Number.parseInt(hex.slice(1, 7), 16);
  return Number.isNaN(value) ? { r: 0, g: 0, b: 0 } : { r: (value >> 16) & 255, g: (value >> 8) & 255, b: value & 255 };
}
