// What a link in a message is, and the local file (with its line) a link points at.

export type LinkKind = "anchor" | "http" | "mailto" | "other";

export function linkKind(link: string): LinkKind {
  if (link.startsWith("#")) return "anchor";
  if (/^https?:\/\//i.test(link)) return "http";
  if (/^mailto:/i.test(link)) return "mailto";
  return "other";
}

const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:/;
const DRIVE_PATH = /^[A-Za-z]:[\\/]/;

/** A link without a scheme that is not protocol-relative ("//host/..."). */
export function isRelativeLink(link: string): boolean {
  return !SCHEME.test(link) && !link.startsWith("//");
}

/** The local path a link names (drive path, file URL or relative link), URI-decoded; else null. */
export function localPathOfLink(link: string): string | null {
  const text = link.trim();
  if (text === "" || linkKind(text) !== "other") return null;
  if (!DRIVE_PATH.test(text) && !text.startsWith("file://") && !isRelativeLink(text)) return null;
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

export interface PathWithLine {
  path: string;
  line?: number;
}

const LINE_SUFFIX = /^(.*?):(\d{1,7})(?:[:-]\d{1,7})?$/;

/**
 * Splits "dir/file.ts:42" (also ":42:7" and ":42-50") into the path and its first line. Only a
 * path with a folder separator is split: "foo:12" may well be a file named that way.
 */
export function splitLineSuffix(text: string): PathWithLine {
  const match = LINE_SUFFIX.exec(text);
  const [, path = "", line = ""] = match ?? [];
  if (!match || !/[\\/]/.test(path)) return { path: text };
  return { path, line: Number(line) };
}
