// The marketplace's version order: a leading "v" is dropped, the text is split at "." and "-",
// and the first three parts are compared as base-10 numbers (a part that is no number counts 0).
function versionParts(version: string): [number, number, number] {
  const parts = version.trim().replace(/^[vV]/, "").split(/[.-]/);
  const part = (index: number) => {
    const text = parts[index] ?? "";
    return /^\d+$/.test(text) ? Number.parseInt(text, 10) : 0;
  };
  return [part(0), part(1), part(2)];
}

/** Negative when a is older than b, positive when newer, 0 when equal. */
export function compareVersions(a: string, b: string): number {
  const left = versionParts(a);
  const right = versionParts(b);
  return left[0] - right[0] || left[1] - right[1] || left[2] - right[2];
}

/** True when `offered` is newer than what is installed. */
export function isVersionNewer(installed: string, offered: string): boolean {
  return compareVersions(installed, offered) < 0;
}
