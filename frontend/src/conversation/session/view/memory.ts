// What the last projection of the view showed, so the next one only touches what changed.
import type { ViewItem } from "./frame";

export interface ViewProjectionMemory {
  /** The item last projected per message id. */
  projected: Map<string, ViewItem>;
  /** Message ids that were in the view queue at the last projection. */
  queuedIds: Set<string>;
  /** "<epoch>/<terminal revision>" of the last terminal that produced an idle status. */
  lastTerminalKey: string | null;
}

export function createViewProjectionMemory(): ViewProjectionMemory {
  return { projected: new Map(), queuedIds: new Set(), lastTerminalKey: null };
}
