// The avatar sent to the account service: a small square PNG, so uploads stay light and every
// view crops the same way.
const AVATAR_SIDE = 128;

/** The PNG file name for a chosen file: its extension replaced, "avatar" when no base name is left. */
export function avatarFileName(name: string): string {
  const base = name.replace(/\.[^./\\]*$/, "");
  return `${base || "avatar"}.png`;
}

/** The chosen image centre-cropped to a square and scaled to 128 × 128 PNG; the file itself when
 * the platform cannot decode or draw it. */
export async function prepareAvatarFile(file: File): Promise<File> {
  try {
    const bitmap = await createImageBitmap(file);
    const side = Math.min(bitmap.width, bitmap.height);
    if (!side) return file;
    const canvas = document.createElement("canvas");
    canvas.width = AVATAR_SIDE;
    canvas.height = AVATAR_SIDE;
    const context = canvas.getContext("2d");
    if (!context) return file;
    context.drawImage(bitmap, (bitmap.width - side) / 2, (bitmap.height - side) / 2, side, side, 0, 0, AVATAR_SIDE, AVATAR_SIDE);
    bitmap.close?.();
    const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
    return blob ? new File([blob], avatarFileName(file.name), { type: "image/png" }) : file;
  } catch {
    return file;
  }
}
