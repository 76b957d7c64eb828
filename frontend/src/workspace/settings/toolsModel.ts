// The tool switches stored under `agent.tools`: which tools there are, what each one is when
// nothing is stored, and how a choice is written back so the stored object only holds departures
// from the defaults.
export type ToolValue = boolean | "auto";

export interface ToolSpec {
  id: string;
  official: ToolValue;
  /** This product's own default, when it differs from the official one. */
  system?: ToolValue;
  /** Older keys the same switch was stored under. */
  aliases?: string[];
}

export const TOOL_TABLE: readonly ToolSpec[] = [
  { id: "ast_grep", official: false },
  // On when unset: switching it off is what gets stored, and switching it on again clears that.
  { id: "checkpoint", official: true, aliases: ["rewind"] },
  { id: "github", official: false },
  { id: "security_scan", official: false },
  { id: "eval", official: true },
  { id: "lsp", official: true },
  { id: "debug", official: true },
  { id: "ast_edit", official: true },
  { id: "todo", official: true },
  { id: "glob", official: true },
  { id: "grep", official: true },
  { id: "web_search", official: true },
  { id: "ask", official: true },
  { id: "bash", official: true },
  { id: "find", official: "auto", system: false },
];

export type StoredTools = Record<string, unknown>;

const keysOf = (tool: ToolSpec): string[] => [tool.id, ...(tool.aliases ?? [])];
export const toolDefault = (tool: ToolSpec): ToolValue => tool.system ?? tool.official;

/** What a tool is: a stored true beats a stored false (under any of its keys); a stored "auto"
 * counts only for a tool whose official default is "auto"; else its default. */
export function effectiveToolValue(stored: unknown, tool: ToolSpec): ToolValue {
  const values = isRecord(stored) ? keysOf(tool).map((key) => stored[key]) : [];
  if (values.includes(true)) return true;
  if (values.includes(false)) return false;
  if (tool.official === "auto" && values.includes("auto")) return "auto";
  return toolDefault(tool);
}

/** The new `agent.tools` value after choosing `value` for a tool; undefined removes the setting. */
export function writeToolValue(stored: unknown, tool: ToolSpec, value: ToolValue): StoredTools | undefined {
  const next: StoredTools = isRecord(stored) ? { ...stored } : {};
  for (const alias of tool.aliases ?? []) delete next[alias];
  if (value === toolDefault(tool)) delete next[tool.id];
  else next[tool.id] = value;
  return Object.keys(next).length > 0 ? next : undefined;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}
