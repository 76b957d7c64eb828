// The loader of the app pane's built-in "friends" pane: the workspace loads lazily, a status line
// shows meanwhile, and a render error shows an alert whose button resets the boundary. A peer
// handed to the pane is passed on to the workspace through the page-wide open-peer request.
import { createEffect, ErrorBoundary, lazy, on, Suspense, type Accessor, type Component } from "solid-js";
import { Dynamic } from "solid-js/web";
import { currentLanguage } from "../../foundation/i18n";
import { friendText } from "../texts";
import { requestFriendPeer } from "../workspace/uiState";

/** The built-in panes by id. */
export const builtinPanes: Readonly<Record<string, Component>> = Object.freeze({
  friends: lazy(() => import("./FriendsWorkspace")),
});

export function FriendsPane(props: { peer?: Accessor<string | null | undefined> }) {
  createEffect(
    on(
      () => props.peer?.(),
      (peer) => {
        if (peer) requestFriendPeer(peer);
      },
    ),
  );
  const text = (key: "loading" | "error" | "refresh") => friendText(currentLanguage(), key);
  return (
    <div class="tovu-agent fc-pane h-full min-h-0">
      <ErrorBoundary
        fallback={(_error, reset) => (
          <div class="p-4 text-sm" role="alert">
            <p class="text-danger">{text("error")}</p>
            <button type="button" class="mt-2 underline" onClick={reset}>
              {text("refresh")}
            </button>
          </div>
        )}
      >
        <Suspense fallback={<p class="p-4 text-sm text-muted" role="status">{text("loading")}</p>}>
          <Dynamic component={builtinPanes.friends} />
        </Suspense>
      </ErrorBoundary>
    </div>
  );
}
