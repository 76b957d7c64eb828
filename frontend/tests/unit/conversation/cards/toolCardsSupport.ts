// A session store holding what the "tool-cards" (or another) engine script streams, for card tests.
import { expandEngineScript, expandedEvents } from "../../../../../tests/fixtures/fake-services/engine-scripts/expandEngineScript.mjs";
import type { EngineEvent } from "../../../../src/conversation/session";
import { feed, makeStore, SESSION, type TestStore } from "../sessionStoreSupport";

export function storeFromScript(script: string): TestStore {
  const test = makeStore();
  const events = expandedEvents(expandEngineScript(script, { sessionId: SESSION, startTs: 1_700_000_000_000, prompt: { text: "把每种工具都用一次" } }));
  feed(test.store, events as unknown as EngineEvent[]);
  return test;
}

export function toolEvents(toolCallId: string, tool: string, args: unknown, end: Record<string, unknown>): EngineEvent[] {
  return [
    { type: "tool.start", sessionId: SESSION, data: { toolCallId, tool, title: tool, args, startedAt: 1000 } },
    { type: "tool.end", sessionId: SESSION, data: { toolCallId, status: "success", durationMs: 10, ...end } },
  ];
}
