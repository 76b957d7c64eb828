// Merging a history page into the store. A page that carries a view snapshot goes through the
// view's own rules; a page without one, merged while the view is not ready, ends the store's
// preference for views (the engine does not send them for this session).
import type { Changes } from "../changes";
import { isRecord } from "../engineEvent";
import { setScalar, type ReduceContext } from "../reducer/context";
import type { SessionViewFrame } from "../view/frame";
import { parseViewFrame } from "../view/frame";

export interface HistoryMergeDeps {
  applyFrame(frame: SessionViewFrame, changes: Changes): void;
}

export function mergeHistoryPage(ctx: ReduceContext, deps: HistoryMergeDeps, page: unknown): void {
  if (!isRecord(page)) return;
  const { state } = ctx;
  const frame = parseViewFrame(page.view);
  if (frame?.kind === "snapshot") {
    deps.applyFrame(frame, ctx.changes);
    setScalar(ctx, "nextCursor", typeof page.nextCursor === "string" ? page.nextCursor : null);
    return;
  }
  if (state.view.ready) return;
  state.preferView = false;
}
