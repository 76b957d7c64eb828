// Image candidates of a finished reply: explicit local images first, then links to image files,
// at most 12, each path once.
import { normalisePreviewPath } from "../images/imagePaths";

export const GALLERY_LIMIT = 12;
const IMAGE_FILE = /\.(?:png|jpe?g|gif|webp|bmp|avif|heic|heif|ico|tiff?|svg)$/i;

export interface GalleryCandidate {
  path: string;
  label: string;
  explicit: boolean;
}

function candidatePath(raw: string): string | null {
  let path = raw.trim();
  try {
    path = decodeURIComponent(path);
  } catch {
    // keep it as written
  }
  path = path.replace(/^file:\/\//i, "");
  if (/^\/[A-Za-z]:[\\/]/.test(path)) path = path.slice(1);
  if (!path || path.length > 4096 || /[\0\r\n]/.test(path)) return null;
  if (/^[A-Za-z][A-Za-z0-9+.-]+:/.test(path)) return null;
  return path;
}

const fileName = (path: string) => path.split(/[\\/]/).filter(Boolean).pop() ?? path;

/** Candidates in the HTML of a reply's non-code blocks. */
export function galleryCandidates(htmlBlocks: readonly string[]): GalleryCandidate[] {
  const template = document.createElement("template");
  template.innerHTML = htmlBlocks.join("");
  const seen = new Set<string>();
  const found: GalleryCandidate[] = [];
  const add = (raw: string, text: string | null, explicit: boolean) => {
    if (found.length >= GALLERY_LIMIT) return;
    const path = candidatePath(raw);
    if (!path) return;
    const key = normalisePreviewPath(path);
    if (seen.has(key)) return;
    seen.add(key);
    const label = text && text !== path && !/[\\/]/.test(text) ? text : fileName(path);
    found.push({ path, label, explicit });
  };
  for (const element of template.content.querySelectorAll("[data-tovu-local-image]")) {
    add(element.getAttribute("data-tovu-local-image") ?? "", element.getAttribute("data-image-alt"), true);
  }
  for (const anchor of template.content.querySelectorAll("a[data-tovu-path]:not([data-tovu-line])")) {
    const path = anchor.getAttribute("data-tovu-path") ?? "";
    if (IMAGE_FILE.test(path)) add(path, anchor.textContent?.trim() ?? null, false);
  }
  return found;
}
