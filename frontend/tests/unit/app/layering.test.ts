// The pages build on the foundation, never the other way round: only the composition root in
// src/app/ wires pages into windows. A foundation module that imports a page (statically,
// lazily or through a re-export) fails here.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const SRC = resolve(dirname(fileURLToPath(import.meta.url)), "../../../src");
const PAGES = ["workspace", "conversation", "apps", "friends"];
const SOURCE_FILE = /\.(ts|tsx|js|jsx|mjs)$/;
// `import … from "x"`, `export … from "x"`, `import "x"`, `import("x")`.
const SPECIFIER = /(?:\bfrom\s*|\bimport\s*\(\s*|\bimport\s+)["']([^"']+)["']/g;

function sourceFiles(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return SOURCE_FILE.test(entry.name) ? [path] : [];
  });
}

/** The page folder a specifier written in `file` lands in, or null when it lands in none. */
function pageImported(file: string, specifier: string): string | null {
  let target: string;
  if (specifier.startsWith(".")) target = resolve(dirname(file), specifier);
  else if (specifier.startsWith("/src/")) target = join(SRC, specifier.slice("/src/".length));
  else if (specifier.startsWith("src/")) target = join(SRC, specifier.slice("src/".length));
  else return null;
  const first = relative(SRC, target).split(sep)[0] ?? "";
  return PAGES.includes(first) ? first : null;
}

function pageImports(file: string): string[] {
  const text = readFileSync(file, "utf8");
  return [...text.matchAll(SPECIFIER)]
    .map((match) => match[1] ?? "")
    .filter((specifier) => pageImported(file, specifier) !== null)
    .map((specifier) => `${relative(SRC, file)} imports ${specifier}`);
}

describe("frontend layering", () => {
  it("finds page imports however they are written", () => {
    const file = join(SRC, "foundation", "auth", "x.ts");
    const cases: [string, string | null][] = [
      ["../../workspace/AgentSplitShell", "workspace"],
      ["../../conversation", "conversation"],
      ["/src/friends/list", "friends"],
      ["src/apps/AppUpdateNotice", "apps"],
      ["../ui", null],
      ["../../app/WindowTrees", null],
      ["../../workspaceish", null],
      ["solid-js", null],
    ];
    for (const [specifier, page] of cases) expect(pageImported(file, specifier), specifier).toBe(page);
    const text = 'import a from "../../apps/x";\nexport { b } from "../../friends";\nconst c = lazy(() => import("../../workspace/y"));';
    expect([...text.matchAll(SPECIFIER)].map((match) => match[1])).toEqual(["../../apps/x", "../../friends", "../../workspace/y"]);
  });

  it("keeps every page out of the foundation", () => {
    const offences = sourceFiles(join(SRC, "foundation")).flatMap(pageImports);
    expect(offences).toEqual([]);
  });
});
