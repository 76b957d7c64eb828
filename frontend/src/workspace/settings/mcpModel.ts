// MCP servers as the engine lists them, and the checks of the add dialog.
export interface McpServer {
  name: string;
  transport: "stdio" | "http";
  command?: string;
  args?: string[];
  env?: Record<string, string>;
  url?: string;
  enabled: boolean;
  status?: string;
  level?: string;
}

/** One "KEY=VALUE" a line; lines without a key before the "=" are skipped. */
export function parseEnvText(text: string): Record<string, string> {
  const env: Record<string, string> = {};
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    const equals = line.indexOf("=");
    if (equals <= 0) continue;
    const key = line.slice(0, equals).trim();
    if (key) env[key] = line.slice(equals + 1).trim();
  }
  return env;
}

export interface McpDraft {
  name: string;
  transport: "stdio" | "http";
  command: string;
  args: string;
  url: string;
  envText: string;
}

export type McpDraftCheck = { ok: true; server: McpServer } | { ok: false; reason: "invalid" | "duplicate" };

/** The server a filled dialog adds, or why it cannot. */
export function serverFromDraft(draft: McpDraft, existing: readonly McpServer[]): McpDraftCheck {
  const name = draft.name.trim();
  const command = draft.command.trim();
  const url = draft.url.trim();
  if (!name || (draft.transport === "stdio" ? !command : !/^https?:\/\//.test(url))) return { ok: false, reason: "invalid" };
  if (existing.some((server) => server.name === name)) return { ok: false, reason: "duplicate" };
  const server: McpServer = { name, transport: draft.transport, enabled: true, status: "connected", level: "project" };
  if (draft.transport === "stdio") {
    server.command = command;
    const args = draft.args.split(/\s+/).filter(Boolean);
    if (args.length > 0) server.args = args;
  } else {
    server.url = url;
  }
  const env = parseEnvText(draft.envText);
  if (Object.keys(env).length > 0) server.env = env;
  return { ok: true, server };
}

/** The summary under a server's name: its URL, or its command line. */
export const serverSummary = (server: McpServer): string =>
  server.transport === "http" ? (server.url ?? "") : [server.command ?? "", ...(server.args ?? [])].join(" ").trim();
