// Normal forms of image paths: one for matching a Markdown reference against known images, one
// for keying local previews.

const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:/;
const DRIVE = /^[A-Za-z]:[\\/]/;

/** A reference to a local file: not http(s), data or blob; `file:`, a drive path or no scheme. */
export function isLocalReference(href: string): boolean {
  const text = href.trim();
  if (/^(?:https?|data|blob):/i.test(text)) return false;
  return /^file:/i.test(text) || DRIVE.test(text) || !SCHEME.test(text);
}

function decode(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/** Resolves "." and ".." segments; ".." never removes a drive or climbs above the root. */
function resolveSegments(path: string): string {
  const lead = /^(\/\/|\/|[A-Z]:\/)?/.exec(path)![0];
  const parts: string[] = [];
  for (const segment of path.slice(lead.length).split("/")) {
    if (segment === "" || segment === ".") continue;
    if (segment === "..") {
      if (parts.length > 0 && parts[parts.length - 1] !== "..") parts.pop();
      else if (!lead) parts.push("..");
      continue;
    }
    parts.push(segment);
  }
  return lead + parts.join("/");
}

function slashed(text: string): string {
  let path = text.replace(/\\/g, "/");
  if (/^\/[A-Za-z]:\//.test(path)) path = path.slice(1);
  if (/^[a-z]:\//.test(path)) path = path[0]!.toUpperCase() + path.slice(1);
  return path;
}

/** The absolute, normal form of a local image reference, or null for a remote one. */
export function normaliseImageReference(href: string, workspace?: string | null): string | null {
  const text = href.trim();
  if (!text || !isLocalReference(text)) return null;
  let path = decode(text).replace(/^file:\/\//i, "");
  path = slashed(path);
  const absolute = path.startsWith("/") || /^[A-Z]:\//.test(path);
  if (!absolute && workspace) path = `${slashed(workspace).replace(/\/+$/, "")}/${path}`;
  return resolveSegments(path);
}

/** The key form of a preview path: slashes unified, repeats collapsed (a leading "//" kept), no
 * trailing slash except after a drive, drive paths lower-cased. */
export function normalisePreviewPath(path: string): string {
  let text = path.trim().replace(/\\/g, "/");
  const unc = text.startsWith("//");
  text = text.replace(/\/{2,}/g, "/");
  if (unc) text = `/${text}`;
  if (text.length > 1 && text.endsWith("/") && !/^[A-Za-z]:\/$/.test(text)) text = text.slice(0, -1);
  if (/^[A-Za-z]:/.test(text)) text = text.toLowerCase();
  return text;
}
