import type { HomeAttentionSources } from "../../../../src/conversation/home/attention/types";

/** Attention sources answering nothing in particular; a test overrides what it needs. */
export function fakeSources(overrides: Partial<HomeAttentionSources> = {}): HomeAttentionSources {
  return {
    listSessions: async () => ({ sessions: [] }),
    listTimers: async () => [],
    listPublished: async () => [],
    listUpdates: async () => ({ items: [], known: true }),
    listPendingRequests: async () => [],
    getTodos: async () => ({ todos: [] }),
    getMessages: async () => ({ messages: [] }),
    timerRuns: async () => [],
    ...overrides,
  };
}
