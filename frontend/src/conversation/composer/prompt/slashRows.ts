// The rows of the composers' slash popup. The home popup lists the matches, at most ten. The
// session popup lists, for an empty query, the whole head (templates and actions), engine commands
// up to ten rows and a "more" row with the number left out, which expands the list to everything.
import type { SlashEntry } from "../slash";

export const SLASH_ROW_LIMIT = 10;

export function homeSlashRows(matches: readonly SlashEntry[]): SlashEntry[] {
  return matches.slice(0, SLASH_ROW_LIMIT);
}

export function sessionSlashRows(matches: readonly SlashEntry[], query: string, expanded: boolean): SlashEntry[] {
  if (query.trim() !== "") return matches.slice(0, SLASH_ROW_LIMIT);
  if (expanded) return [...matches];
  const head = matches.filter((entry) => entry.kind === "template" || entry.kind === "action");
  const commands = matches.filter((entry) => entry.kind === "command");
  const shown = commands.slice(0, Math.max(0, SLASH_ROW_LIMIT - head.length));
  const left = commands.length - shown.length;
  return left > 0 ? [...head, ...shown, { kind: "more", count: left }] : [...head, ...shown];
}
