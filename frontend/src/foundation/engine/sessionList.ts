import { AgentContractError } from "./errors";

export interface SessionListItem {
  id: string;
  title: string;
  directory?: string;
  workspace?: string;
  createdAt?: number;
  time?: { created: number; updated: number; archived?: number };
  [key: string]: unknown;
}

export interface SessionList {
  sessions: SessionListItem[];
  nextCursor?: string;
  [key: string]: unknown;
}

const isNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

function isSession(value: unknown): value is SessionListItem {
  if (!value || typeof value !== "object") return false;
  const s = value as Record<string, unknown>;
  if (typeof s.id !== "string" || s.id === "" || typeof s.title !== "string") return false;
  if (typeof s.directory === "string") {
    const time = s.time as Record<string, unknown> | undefined;
    if (time && typeof time === "object" && isNumber(time.created) && isNumber(time.updated)) {
      if (time.archived === undefined || isNumber(time.archived)) return true;
    }
  }
  return typeof s.workspace === "string" && isNumber(s.createdAt);
}

/** Checks the engine's session list: a bare array or {sessions, nextCursor?}. */
export function decodeSessionList(answer: unknown): SessionList {
  const fail = () => new AgentContractError("session_list_shape");
  const envelope: Record<string, unknown> = Array.isArray(answer) ? { sessions: answer } : (answer as Record<string, unknown>);
  if (!envelope || typeof envelope !== "object" || !Array.isArray(envelope.sessions)) throw fail();
  if (envelope.nextCursor !== undefined && typeof envelope.nextCursor !== "string") throw fail();
  if (!envelope.sessions.every(isSession)) throw fail();
  const result: SessionList = { ...envelope, sessions: envelope.sessions as SessionListItem[] };
  if (envelope.nextCursor === undefined) delete result.nextCursor;
  return result;
}
