// The pages build on the foundation, never the other way round: only the composition root in
// src/app/ wires pages into windows. A foundation module that imports a page (statically,
// lazily or through a re-export) fails here, and so does a page that imports another page's
// seams: the composition root fills them, so a page that reaches into a sibling's seams has
// taken the root's job (say the conversation filling the workspace frame that draws it). Naming
// a seam's type (`import type`) is allowed: an offer has to match the contract it is handed to.
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const SRC = resolve(dirname(fileURLToPath(import.meta.url)), "../../../src");
const PAGES = ["workspace", "conversation", "apps", "friends"];
const SOURCE_FILE = /\.(ts|tsx|js|jsx|mjs)$/;
// `import … from "x"`, `export … from "x"`, `import "x"`, `import("x")`.
const SPECIFIER = /(?:\bfrom\s*|\bimport\s*\(\s*|\bimport\s+)["']([^"']+)["']/g;
// The same, keeping the statement's head so type-only imports can be told apart.
const STATEMENT = /\b(import|export)(\s+type\b)?[^;"']*?(?:\bfrom\s*)?["']([^"']+)["']|\bimport\s*\(\s*["']([^"']+)["']/g;
const SEAM_DEFINITION = /(?<!function\s+)\bcreateSeam\s*[<(]/;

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

/** The module file a relative specifier names (with or without its extension, or a folder's index). */
function resolveModule(file: string, specifier: string): string | null {
  const base = resolve(dirname(file), specifier);
  const candidates = [base, ...[".ts", ".tsx", "/index.ts", "/index.tsx"].map((suffix) => base + suffix)];
  return candidates.find((candidate) => existsSync(candidate) && statSync(candidate).isFile()) ?? null;
}

/** A module that defines seams or gathers them: in a `seams` folder, named after seams, or
 * calling `createSeam`. */
function isSeamModule(path: string): boolean {
  const parts = relative(SRC, path).split(sep);
  if (parts.slice(0, -1).includes("seams")) return true;
  if (/seams?\.tsx?$/i.test(parts[parts.length - 1] ?? "")) return true;
  return SEAM_DEFINITION.test(readFileSync(path, "utf8"));
}

/** Runtime imports of another page's seam modules written in a page's file. */
function siblingSeamImports(file: string): string[] {
  const own = relative(SRC, file).split(sep)[0];
  const text = readFileSync(file, "utf8");
  return [...text.matchAll(STATEMENT)].flatMap((match) => {
    const typeOnly = Boolean(match[2]);
    const specifier = match[3] ?? match[4] ?? "";
    const page = pageImported(file, specifier);
    if (typeOnly || page === null || page === own || !specifier.startsWith(".")) return [];
    const target = resolveModule(file, specifier);
    return target && isSeamModule(target) ? [`${relative(SRC, file)} imports ${specifier}`] : [];
  });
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

  it("tells seam modules and type-only imports apart", () => {
    const statements = [
      'import { homePageSeam } from "../../workspace/seams";',
      'import type { ListMenuProps } from "../../conversation/seams/listMenuSeam";',
      'export { x } from "../y";',
      'const z = import("../lazy");',
    ].join("\n");
    expect([...statements.matchAll(STATEMENT)].map((match) => [Boolean(match[2]), match[3] ?? match[4]])).toEqual([
      [false, "../../workspace/seams"],
      [true, "../../conversation/seams/listMenuSeam"],
      [false, "../y"],
      [false, "../lazy"],
    ]);
    expect(isSeamModule(join(SRC, "workspace", "seams.tsx"))).toBe(true);
    expect(isSeamModule(join(SRC, "conversation", "seams", "index.ts"))).toBe(true);
    expect(isSeamModule(join(SRC, "conversation", "submission", "ownerKey.ts"))).toBe(true);
    expect(isSeamModule(join(SRC, "workspace", "AgentSplitShell.tsx"))).toBe(false);
  });

  it("keeps every page out of its siblings' seams", () => {
    const offences = PAGES.flatMap((page) => sourceFiles(join(SRC, page))).flatMap(siblingSeamImports);
    expect(offences).toEqual([]);
  });
});
