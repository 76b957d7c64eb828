// Stores of read-only transcripts: a subagent's conversation and the history a compaction
// archived. They are session stores whose pages come from their own routes; everything that
// would write (details, todos, sending, stopping) is refused with a readable reason.
import { agentApi } from "../../foundation/engine";
import { createSessionRuntimeStore, type SessionRuntimeStore } from "../session";

const PAGE_LAST = 30;
const PAGE_OLDER = 50;
const PAGE_AFTER = 200;

type PageFetch = (query: Record<string, unknown>, signal: AbortSignal) => Promise<unknown>;

function readOnlyStore(id: string, fetchPage: PageFetch, refusalPrefix: string): SessionRuntimeStore {
  const refuse = (what: string) => () => Promise.reject(new Error(`${refusalPrefix}${what}`));
  const store = createSessionRuntimeStore(id, {
    fetchLastPage: (_id, signal) => fetchPage({ limit: PAGE_LAST }, signal),
    fetchOlder: (_id, cursor, signal) => fetchPage({ cursor, limit: PAGE_OLDER }, signal),
    fetchAfter: (_id, after, signal) => fetchPage({ after, limit: PAGE_AFTER }, signal),
    fetchImageHistory: (_id, cursor, signal) => fetchPage({ ...(cursor ? { cursor } : {}), limit: PAGE_OLDER }, signal),
    sessionFn: refuse("会话详情"),
    todosFn: refuse("todos"),
    setTodosFn: refuse("todos"),
    promptFn: refuse("发送消息"),
    abortFn: refuse("中止"),
    compactFn: refuse("中止"),
    // Nothing of a read-only view waits on the user or sits in an engine queue.
    pendingPermissionsFn: async () => [],
    pendingQuestionsFn: async () => [],
    queueSnapshotFn: async () => ({ steering: 0, followUp: 0, items: [] }),
    reconcileFn: async () => ({}),
  }, {
    // Refused before anything optimistic is shown.
    writers: { send: { sendPrompt: refuse("发送消息"), abort: refuse("中止"), compact: refuse("中止"), toggleTodo: refuse("todos") } },
  });
  return store;
}

export const SUBAGENT_READ_ONLY = "子代理只读视图不支持";
export const ARCHIVE_READ_ONLY = "归档只读视图不支持";

export function createSubagentStore(sessionId: string, subagentId: string): SessionRuntimeStore {
  return readOnlyStore(
    `${sessionId}__${subagentId}`,
    (query, signal) => agentApi.getSubagentMessages!(sessionId, subagentId, query, { signal }),
    SUBAGENT_READ_ONLY,
  );
}

export function createArchiveStore(sessionId: string, compactionId: string): SessionRuntimeStore {
  return readOnlyStore(
    `${sessionId}__archive_${compactionId}`,
    (query, signal) => agentApi.getArchiveMessages!(sessionId, compactionId, query, { signal }),
    ARCHIVE_READ_ONLY,
  );
}
