// The next-action suggestion offered as ghost text after a turn: when a session goes from busy
// to idle (at most once per 30 s per session) the auxiliary model is asked for "nextActions";
// the first non-blank item of its answer becomes the session's suggestion.
import { createSignal } from "solid-js";
import { agentApi } from "../../foundation/engine";

export const SUGGESTION_INTERVAL_MS = 30_000;

export interface NextActionDeps {
  complete(request: { task: "nextActions"; user: string; ownerScope: string }): Promise<unknown>;
  now(): number;
}

/** The JSON inside a model's answer: a fenced block, else the outermost list or object. */
function candidates(text: string): string[] {
  const fenced = /```(?:json)?\s*([\s\S]*?)```/i.exec(text);
  if (fenced) return [fenced[1]!.trim()];
  const list = text.indexOf("[");
  const object = text.indexOf("{");
  const slices: string[] = [];
  const slice = (open: number, close: string) => {
    const end = text.lastIndexOf(close);
    if (open >= 0 && end > open) slices.push(text.slice(open, end + 1));
  };
  if (list >= 0 && (object < 0 || list < object)) slice(list, "]");
  else slice(object, "}");
  return slices.length > 0 ? slices : [text.trim()];
}

function parse(text: string): unknown {
  for (const candidate of candidates(text)) {
    for (const attempt of [candidate, candidate.replace(/[\t\r\n]+/g, " ")]) {
      try {
        return JSON.parse(attempt);
      } catch {
        // try the next form
      }
    }
  }
  return undefined;
}

/** The first non-blank string item of a list, or of an object's `items`; null otherwise. */
export function parseNextActions(text: string): string | null {
  const value = parse(text);
  const items = Array.isArray(value) ? value : value && typeof value === "object" ? (value as { items?: unknown }).items : undefined;
  if (!Array.isArray(items)) return null;
  const first = items.find((item) => typeof item === "string" && item.trim() !== "");
  return typeof first === "string" ? first.trim() : null;
}

export function createNextActions(deps: NextActionDeps) {
  const wasBusy = new Map<string, boolean>();
  const lastAsked = new Map<string, number>();
  const [suggestions, setSuggestions] = createSignal<ReadonlyMap<string, string>>(new Map());

  const put = (sessionId: string, text: string | null) =>
    setSuggestions((previous) => {
      const next = new Map(previous);
      if (text) next.set(sessionId, text);
      else next.delete(sessionId);
      return next;
    });

  async function ask(sessionId: string, contextText: string): Promise<void> {
    try {
      const answer = (await deps.complete({ task: "nextActions", user: contextText, ownerScope: `sess:${sessionId}` })) as { text?: unknown } | string;
      const text = typeof answer === "string" ? answer : typeof answer?.text === "string" ? answer.text : "";
      const suggestion = parseNextActions(text);
      if (suggestion) put(sessionId, suggestion);
    } catch {
      // A suggestion is a nicety: failures leave none.
    }
  }

  return {
    noteSessionIdle({ sessionId, busy, contextText }: { sessionId: string; busy: boolean; contextText: string }): void {
      const before = wasBusy.get(sessionId);
      wasBusy.set(sessionId, busy);
      if (busy || before !== true || contextText.trim() === "") return;
      const now = deps.now();
      const last = lastAsked.get(sessionId);
      if (last !== undefined && now - last < SUGGESTION_INTERVAL_MS) return;
      lastAsked.set(sessionId, now);
      void ask(sessionId, contextText);
    },
    nextActionSuggestion: (sessionId: string): string | null => suggestions().get(sessionId) ?? null,
    clearNextActionSuggestion(sessionId?: string): void {
      if (sessionId === undefined) setSuggestions(new Map());
      else put(sessionId, null);
    },
  };
}

const windowSuggestions = createNextActions({
  complete: (request) => agentApi.auxComplete!(request),
  now: () => Date.now(),
});

export const { noteSessionIdle, nextActionSuggestion, clearNextActionSuggestion } = windowSuggestions;
