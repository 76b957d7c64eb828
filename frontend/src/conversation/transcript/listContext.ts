// What every row view of a message list reaches: the session's store and the list's toggle
// notice (a row about to open or close tells the list first, so it keeps the reader's place).
import { createContext, useContext } from "solid-js";
import type { SessionRuntimeStore } from "../session/sessionRuntimeStore";

export interface TranscriptListContext {
  store: SessionRuntimeStore;
  /** Called just before a row toggles (a thinking block, a tool card, a todo row or a group). */
  noteToggle(): void;
}

export const ListContext = createContext<TranscriptListContext>();

export function useTranscriptList(): TranscriptListContext {
  const context = useContext(ListContext);
  if (!context) throw new Error("a transcript row is rendered outside a message list");
  return context;
}
