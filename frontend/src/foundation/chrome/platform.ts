export type WindowPlatform = "macos" | "windows" | "linux" | "unknown";

/** The platform from the browser's platform and user agent texts. */
export function detectPlatform(platform?: string, userAgent?: string): WindowPlatform {
  const nav = typeof navigator === "undefined" ? undefined : navigator;
  const text = `${platform ?? nav?.platform ?? ""} ${userAgent ?? nav?.userAgent ?? ""}`.toLowerCase();
  if (text.includes("mac") || text.includes("darwin")) return "macos";
  if (text.includes("win")) return "windows";
  if (text.includes("linux") || text.includes("x11")) return "linux";
  return "unknown";
}
