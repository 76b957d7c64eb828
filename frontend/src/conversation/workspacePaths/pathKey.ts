// How two workspace paths are compared: paths reach us from the engine, the user and the shell in
// different spellings (slashes, trailing separators, letter case), so every comparison goes
// through one key.
import { detectPlatform } from "../../foundation/chrome/platform";

export type PlatformFamily = "windows" | "posix" | "unknown";

const POSIX_NAMES = new Set([
  "posix", "darwin", "mac", "macos", "mac-os", "osx", "linux", "freebsd", "openbsd", "netbsd",
  "dragonfly", "sunos", "solaris", "illumos", "aix", "android", "ios", "haiku", "cygwin",
]);

/** The family of a platform name ("win32", "Mac_OS", "linux", ...); the host's when none is given. */
export function platformFamily(platform: string = detectPlatform()): PlatformFamily {
  const name = platform.trim().toLowerCase().replace(/[_\s]+/g, "-");
  if (name === "" || name === "unknown") return "unknown";
  if (name === "win32" || name.includes("windows")) return "windows";
  if (POSIX_NAMES.has(name) || ["darwin", "macos", "linux"].some((part) => name.includes(part))) return "posix";
  return "unknown";
}

const DRIVE_PATH = /^[A-Za-z]:\//;

/**
 * The comparison key of a path: forward slashes, no trailing slash; Windows ignores case, POSIX
 * keeps it, and an unknown platform ignores case only for drive-letter paths.
 */
export function workspacePathKey(path: string, platform: string = detectPlatform()): string {
  // Only the trailing run is dropped: the root "/" would become "", which is still a stable key.
  const slashed = path.replace(/\\/g, "/").replace(/\/+$/, "");
  switch (platformFamily(platform)) {
    case "windows":
      return slashed.toLowerCase();
    case "posix":
      return slashed;
    default:
      return DRIVE_PATH.test(slashed) ? slashed.toLowerCase() : slashed;
  }
}
