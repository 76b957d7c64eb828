// Dotted setting paths ("display.theme", "vuzadi.defaultModel") over plain JSON objects.

export type SettingsObject = Record<string, unknown>;

export function isPlainObject(value: unknown): value is SettingsObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The value at a dotted path, walking through objects only (never into arrays). */
export function readPath(root: unknown, path: string): unknown {
  let node: unknown = root;
  for (const segment of path.split(".")) {
    if (!isPlainObject(node)) return undefined;
    node = node[segment];
  }
  return node;
}

/** Writes a value at a dotted path, creating or replacing intermediate values that are not objects. */
export function writePath(root: SettingsObject, path: string, value: unknown): void {
  const segments = path.split(".");
  const last = segments.pop() as string;
  let node = root;
  for (const segment of segments) {
    const next = node[segment];
    if (isPlainObject(next)) {
      node = next;
    } else {
      const created: SettingsObject = {};
      node[segment] = created;
      node = created;
    }
  }
  node[last] = value;
}

export function deepCopy<T>(value: T): T {
  // Settings are plain JSON, so a JSON round trip is an exact copy.
  return JSON.parse(JSON.stringify(value)) as T;
}
