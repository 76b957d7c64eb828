// Execution catalogs of an exact encoded size, for the catalog tests and the catalog benchmark.
// Every object is built with its keys in sorted order, so JSON.stringify gives the canonical text
// and the size is measured without the encoder under test.

const ALL_LEVELS = ["off", "minimal", "low", "medium", "high", "xhigh", "max"] as const;

export function digestOf(n: number): string {
  return n.toString(16).padStart(64, "0");
}

export function encodedBytes(value: unknown): number {
  return new TextEncoder().encode(JSON.stringify(value)).length;
}

function workspace(index: number) {
  return { description: "", id: digestOf(0x10000 + index), name: `Workspace ${index + 1}` };
}

// A model's name and group name share `nameBytes` ASCII characters (2 to 320).
function model(index: number, nameBytes: number, levels: readonly string[]) {
  const own = Math.ceil(nameBytes / 2);
  return {
    defaultThinking: levels[0] ?? null,
    group: { id: digestOf(0x20000 + (index % 16)), name: "g".repeat(nameBytes - own) },
    id: digestOf(index + 1),
    name: "m".repeat(own),
    reasoningLevels: [...levels],
    vision: index % 2 === 0,
  };
}

function build(workspaces: number, nameBytes: number[], levels: readonly string[]) {
  return {
    defaults: {
      modelRef: nameBytes.length ? digestOf(1) : null,
      thinkingLevel: nameBytes.length ? (levels.at(-1) ?? null) : null,
      workspaceId: workspaces ? digestOf(0x10000) : null,
    },
    models: nameBytes.map((bytes, index) => model(index, bytes, levels)),
    workspaces: Array.from({ length: workspaces }, (_, index) => workspace(index)),
  };
}

/** A valid catalog of `models` grouped models whose canonical text is exactly `bytes` long. */
export function catalogOfBytes(bytes: number, options: { workspaces?: number; models?: number; levels?: number } = {}) {
  const { workspaces = 32, models = 2_048, levels = 7 } = options;
  const levelList = ALL_LEVELS.slice(0, levels);
  const smallest = build(workspaces, new Array<number>(models).fill(2), levelList);
  const extra = bytes - encodedBytes(smallest);
  if (extra < 0 || extra > 318 * models) throw new Error(`no catalog of ${models} models encodes to ${bytes} bytes`);
  const sizes = Array.from({ length: models }, (_, index) => 2 + Math.floor(extra / models) + (index < extra % models ? 1 : 0));
  const catalog = build(workspaces, sizes, levelList);
  if (encodedBytes(catalog) !== bytes) throw new Error("catalog size arithmetic is off");
  return catalog;
}
