// The engine operations of timer runs over the window's engine client and event hub.
import {
  agentApi,
  AgentApiError,
  releaseAgentEventHub,
  retainAgentEventHub,
  subscribeSessionAgentEvents,
  type AgentEventSubscriber,
} from "../../foundation/engine";
import type { SessionEvent, TimerEngine } from "./schedulerDeps";

/** The part of the engine event hub a run watch needs. */
export interface SessionEventSource {
  retain(): void;
  release(): void;
  subscribeSession(target: { sessionId: string }, subscriber: AgentEventSubscriber): () => void;
}

const windowHub: SessionEventSource = {
  retain: retainAgentEventHub,
  release: releaseAgentEventHub,
  subscribeSession: subscribeSessionAgentEvents,
};

type Api = typeof agentApi;

export function agentTimerEngine(api: Api = agentApi, hub: SessionEventSource = windowHub): TimerEngine {
  return {
    async listModels() {
      const answer = (await api.listModels!()) as { models?: unknown } | null;
      return Array.isArray(answer?.models) ? answer.models : [];
    },
    async createSession({ title, ...options }) {
      const session = (await api.createSession!(title, options)) as { id?: unknown } | null;
      if (typeof session?.id !== "string" || !session.id) throw new Error("timer_session_without_id");
      return { id: session.id };
    },
    setLabels: (sessionId, labels) => api.patchSession!(sessionId, { labels }),
    prompt: (sessionId, text, clientRequestId) => api.prompt!(sessionId, { text, clientRequestId }),
    async session(sessionId) {
      try {
        const record = (await api.getSession!(sessionId)) as { status?: unknown; busy?: unknown; stats?: unknown } | null;
        const busy = record?.status === "busy" || record?.busy === true;
        return { state: busy ? "busy" : "idle", stats: record?.stats };
      } catch (error) {
        if (error instanceof AgentApiError && error.status === 404) return { state: "gone" };
        throw error;
      }
    },
    async recentMessages(sessionId, limit) {
      const answer = (await api.getMessages!(sessionId, { limit })) as { messages?: unknown } | null;
      return Array.isArray(answer?.messages) ? answer.messages : [];
    },
    abort: (sessionId) => api.abort!(sessionId),
    deleteSession: (sessionId) => api.deleteSession!(sessionId),
    watch(sessionId, listener) {
      hub.retain();
      const unsubscribe = hub.subscribeSession({ sessionId }, (event) =>
        listener({ type: String(event.type ?? ""), data: (event.data ?? {}) as SessionEvent["data"] }),
      );
      let open = true;
      return () => {
        if (!open) return;
        open = false;
        unsubscribe();
        hub.release();
      };
    },
  };
}
