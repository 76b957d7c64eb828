// The store's image lookups: the scope of images at a point of the transcript, and the image a
// Markdown reference names (from the loaded transcript, else from the session's history).
import { untrack } from "solid-js";
import { createImageHistoryResolver, type ImageHistoryResolver } from "../images/historyResolver";
import { buildImageScopes, findScopedImage, type ImageScope, type ImageScopes } from "../images/scopes";
import type { ImageWriters } from "./laterWriters";
import type { SessionMessage } from "./records";
import type { StoreInternals } from "./sessionRuntimeStore";

export function createImageWriters(internals: Pick<StoreInternals, "state" | "board" | "options">): ImageWriters {
  const { state, board, options } = internals;
  let built: { version: number; scopes: ImageScopes } | null = null;
  let resolver: { key: string; resolver: ImageHistoryResolver } | null = null;

  const workspace = () => (typeof state.meta?.workspace === "string" ? state.meta.workspace : null);

  function scopes(): ImageScopes {
    // Rebuilt lazily after any change of the store; reading the version must not subscribe the
    // caller to every change.
    const version = untrack(() => board.track("all"));
    if (built?.version !== version) {
      const messages = state.timeline
        .filter((entry) => entry.type === "message")
        .map((entry) => state.messages.get(entry.id))
        .filter((message): message is SessionMessage => message !== undefined);
      built = { version, scopes: buildImageScopes(messages, (id) => state.tools.get(id)) };
    }
    return built.scopes;
  }

  function historyResolver(): ImageHistoryResolver {
    const key = state.historyViewKey ?? "";
    if (resolver?.key !== key) {
      resolver?.resolver.dispose();
      resolver = {
        key,
        resolver: createImageHistoryResolver({
          fetchPage: (cursor, signal) => options.fetchImageHistory(state.sessionId, cursor, signal),
          workspace,
        }),
      };
    }
    return resolver.resolver;
  }

  return {
    imageScope: (messageId: string, partId?: string): ImageScope | null => scopes().scopeOf(messageId, partId),
    async loadImageReference(messageId, partId, href) {
      const known = findScopedImage(scopes().scopeOf(messageId, partId), href, workspace());
      return known ?? historyResolver().resolve(messageId, partId, href);
    },
    dispose() {
      resolver?.resolver.dispose();
      resolver = null;
    },
  };
}
