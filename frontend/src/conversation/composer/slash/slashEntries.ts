// The slash popup's entries: the client's actions, prompt templates (built-in and the user's) and
// the commands the engine announces; building them per scope, filtering, query detection and
// what choosing or sending one does to the text.

export type SlashScope = "home" | "session";
export type SlashActionId = "compact" | "loop" | "branch" | "handoff" | "agents" | "extensions" | "plan";

export interface SlashTemplate {
  name: string;
  title: string;
  builtin?: boolean;
}

export interface EngineCommand {
  name: string;
  description: string;
}

export type SlashEntry =
  | { kind: "template"; name: string; title: string }
  | { kind: "action"; id: SlashActionId; name: string }
  | { kind: "command"; name: string; description: string }
  | { kind: "more"; count: number };

export interface SlashAction {
  id: SlashActionId;
  scope: "session" | "both";
}

/** The client's own actions, in popup order; an action's name is its id and its title the text
 * "slash.action.<id>.title". */
export const SlashActionTable: readonly SlashAction[] = [
  { id: "compact", scope: "session" },
  { id: "loop", scope: "session" },
  { id: "branch", scope: "session" },
  { id: "handoff", scope: "session" },
  { id: "agents", scope: "session" },
  { id: "extensions", scope: "both" },
  { id: "plan", scope: "session" },
];

const ACTION_IDS = new Set<string>(SlashActionTable.map((action) => action.id));
export const isSlashActionId = (name: string): name is SlashActionId => ACTION_IDS.has(name);

export const BUILTIN_TEMPLATES: readonly SlashTemplate[] = [
  { name: "create", title: "创建一个Zuvi APP", builtin: true },
  { name: "modify", title: "更新脚手架已获得最新开发规范", builtin: true },
  { name: "debug", title: "Zuvi App 全流程测试", builtin: true },
  { name: "publish", title: "发布应用到应用市场", builtin: true },
  { name: "brainstorming", title: "充分讨论计划", builtin: true },
  { name: "install", title: "搜索并安装Zuvi应用", builtin: true },
];

/** The built-ins the user has no template of the same name for, then the user's templates. */
export function templateList(userTemplates: readonly SlashTemplate[]): SlashTemplate[] {
  const own = new Set(userTemplates.map((template) => template.name));
  return [...BUILTIN_TEMPLATES.filter((template) => !own.has(template.name)), ...userTemplates];
}

/** Engine command records as the "commands.updated" event carries them; malformed ones drop out. */
export function engineCommandsOf(raw: unknown): EngineCommand[] {
  if (!Array.isArray(raw)) return [];
  const commands: EngineCommand[] = [];
  for (const item of raw) {
    if (!item || typeof item !== "object") continue;
    const { name, description } = item as Record<string, unknown>;
    if (typeof name !== "string" || !name) continue;
    commands.push({ name, description: typeof description === "string" ? description : "" });
  }
  return commands;
}

export function buildSlashEntries(scope: SlashScope, templates: readonly SlashTemplate[], commands: readonly EngineCommand[]): SlashEntry[] {
  const actions = SlashActionTable.filter((action) => scope === "session" || action.scope === "both");
  const listed = new Set<string>();
  const entries: SlashEntry[] = [];
  const templateNames = new Set(templates.map((template) => template.name));
  for (const template of templates) {
    if (isSlashActionId(template.name) || listed.has(template.name)) continue;
    listed.add(template.name);
    entries.push({ kind: "template", name: template.name, title: template.title });
  }
  for (const action of actions) {
    if (listed.has(action.id)) continue;
    listed.add(action.id);
    entries.push({ kind: "action", id: action.id, name: action.id });
  }
  for (const command of commands) {
    const name = command.name;
    if (listed.has(name) || isSlashActionId(name) || templateNames.has(name)) continue;
    if (name === "model" || name.startsWith("skill:")) continue;
    listed.add(name);
    entries.push({ kind: "command", name, description: command.description });
  }
  return entries;
}

/** Entries matching the query; those whose name starts with it come first. */
export function filterSlashEntries(entries: readonly SlashEntry[], query: string): SlashEntry[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...entries];
  const first: SlashEntry[] = [];
  const rest: SlashEntry[] = [];
  for (const entry of entries) {
    if (entry.kind === "more") continue;
    const name = entry.name.toLowerCase();
    const haystack = entry.kind === "template" ? `${name} ${entry.title.toLowerCase()}` : name;
    if (!haystack.includes(q)) continue;
    (name.startsWith(q) ? first : rest).push(entry);
  }
  return [...first, ...rest];
}

/** The slash query when everything from the start of the field to the caret is "/" followed by
 * non-blank characters (possibly none), else null. */
export function slashQueryAt(text: string, caret: number): string | null {
  const head = text.slice(0, Math.max(0, caret));
  return /^\/\S*$/.test(head) ? head.slice(1) : null;
}

const WHOLE_TEXT_ACTION = /^\/([a-z][a-z0-9-]*)(?:\s+([\s\S]*))?$/;

/** The action a sent text names as a whole, with its argument text, or null for a prompt. */
export function wholeTextAction(text: string): { id: SlashActionId; args: string } | null {
  const match = WHOLE_TEXT_ACTION.exec(text.trim());
  if (!match || !isSlashActionId(match[1]!)) return null;
  return { id: match[1] as SlashActionId, args: match[2] ?? "" };
}

export type SlashChoice =
  | { kind: "insert"; text: string; caret: number }
  | { kind: "run"; id: SlashActionId; text: string };

/** What choosing an entry does to a text whose slash query ends at `caret`. */
export function chooseSlashEntry(entry: SlashEntry, text: string, caret: number, scope: SlashScope): SlashChoice | null {
  if (entry.kind === "more") return null;
  const after = text.slice(caret);
  const inserts = entry.kind !== "action" || (scope === "session" && entry.id === "loop");
  if (inserts) {
    const inserted = `/${entry.name} `;
    return { kind: "insert", text: inserted + after, caret: inserted.length };
  }
  return { kind: "run", id: entry.id, text: after };
}
