// Which files an app may have the shell read or write. Mini-apps are marketplace code, so a path
// an app names is never trusted: it must be absolute, it is compared after lexical normalisation
// (so "<picked>/../x" is judged as "x"), and it must be a file the user picked for that frame or
// lie under a folder picked there. The shell is then handed the normalised path, the one judged.
import { isObject } from "../api/request";

export type PathStyle = "posix" | "windows";
export type FileOperation = "read" | "write";
export type DialogMode = "pick-file" | "save-file" | "pick-folder";

const MAX_PATH_LENGTH = 32_767;

/** The path rules of the system the shell runs on. */
export function hostPathStyle(userAgent: string = globalThis.navigator?.userAgent ?? ""): PathStyle {
  return /Windows/i.test(userAgent) ? "windows" : "posix";
}

/** Whether the manifest asks for the operation: true or a non-empty list (the apps page's rule). */
export function manifestAllows(manifest: unknown, operation: FileOperation): boolean {
  const permissions = isObject(manifest) ? manifest.permissions : undefined;
  const value = isObject(permissions) ? permissions[operation] : undefined;
  return value === true || (Array.isArray(value) && value.length > 0);
}

// "." and empty segments vanish, ".." climbs (never above the root).
function resolveSegments(segments: readonly string[]): string[] {
  const kept: string[] = [];
  for (const segment of segments) {
    if (segment === "" || segment === ".") continue;
    if (segment === "..") kept.pop();
    else kept.push(segment);
  }
  return kept;
}

// Windows quietly drops trailing dots and spaces and reads ":" as a stream or drive: a segment
// whose meaning the lexical rules here could misjudge is refused rather than guessed at.
const AMBIGUOUS_WINDOWS_SEGMENT = /[:*?"<>|]|^[. ]+$|[. ]$/;

function windowsRoot(path: string): { root: string; rest: string } | null {
  const drive = /^([A-Za-z]):[\\/]/.exec(path);
  if (drive) return { root: `${drive[1]!.toUpperCase()}:\\`, rest: path.slice(3) };
  // A share: \\server\share\...; device paths (\\?\, \\.\) skip the system's own normalisation.
  const share = /^[\\/]{2}([^\\/]+)[\\/]([^\\/]+)(.*)$/.exec(path);
  if (!share || /^[.?]+$/.test(share[1]!) || /^[.?]+$/.test(share[2]!)) return null;
  return { root: `\\\\${share[1]}\\${share[2]}\\`, rest: share[3]! };
}

/** The absolute path, lexically normalised, or null when it is not an absolute path. */
export function normaliseAbsolutePath(path: unknown, style: PathStyle): string | null {
  if (typeof path !== "string" || path.length === 0 || path.length > MAX_PATH_LENGTH || path.includes("\0")) return null;
  if (style === "posix") return path.startsWith("/") ? "/" + resolveSegments(path.split("/")).join("/") : null;
  const parts = windowsRoot(path);
  if (!parts) return null;
  const raw = parts.rest.split(/[\\/]/);
  if (raw.some((segment) => segment !== "." && segment !== ".." && segment !== "" && AMBIGUOUS_WINDOWS_SEGMENT.test(segment))) return null;
  return parts.root + resolveSegments(raw).join("\\");
}

/** The files and folders one frame was given, by dialog pick or by the user's consent. */
export function createFileGrants(style: PathStyle) {
  const separator = style === "windows" ? "\\" : "/";
  // Windows file names ignore case; the comparison must too, or a folder grant would be missed.
  const keyOf = (path: string) => (style === "windows" ? path.toLowerCase() : path);
  const files = new Map<string, Set<FileOperation>>();
  const folders = new Set<string>();

  function grantFile(path: string, operations: readonly FileOperation[]): void {
    const key = keyOf(path);
    const granted = files.get(key) ?? new Set<FileOperation>();
    for (const operation of operations) granted.add(operation);
    files.set(key, granted);
  }

  return {
    /** Records what the user chose in a dialog; a save-file pick counts for writing only. */
    recordPick(mode: unknown, path: unknown): void {
      const normal = normaliseAbsolutePath(path, style);
      if (normal === null) return;
      if (mode === "pick-folder") folders.add(keyOf(normal));
      else if (mode === "pick-file") grantFile(normal, ["read", "write"]);
      else if (mode === "save-file") grantFile(normal, ["write"]);
    },
    grantFile: (path: string, operation: FileOperation) => grantFile(path, [operation]),
    /** Whether the normalised path was granted for the operation. */
    allows(path: string, operation: FileOperation): boolean {
      const key = keyOf(path);
      if (files.get(key)?.has(operation)) return true;
      for (const folder of folders) {
        const prefix = folder.endsWith(separator) ? folder : folder + separator;
        if (key.length > prefix.length && key.startsWith(prefix)) return true;
      }
      return false;
    },
  };
}

export type FileGrants = ReturnType<typeof createFileGrants>;
