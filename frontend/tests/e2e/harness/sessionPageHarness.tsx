// The session page, subagent view and archive view for browser tests: the agent pane's three
// routes in a memory router starting at the view's `path`, with the window's event hub held open
// and toasts shown. `sessionPage.path()` tells where the router is; `navigate` moves it.
import { createMemoryHistory, MemoryRouter, Route } from "@solidjs/router";
import { onCleanup } from "solid-js";
import { SessionRoute } from "../../../src/conversation/sessionPage";
import { ArchiveView, SubagentView } from "../../../src/conversation/subagents";
import { currentSessionRef } from "../../../src/conversation/sessionPage";
import { releaseAgentEventHub, retainAgentEventHub } from "../../../src/foundation/engine";
import { ToastHost } from "../../../src/foundation/ui/ToastHost";
import { conversation } from "./conversationHarness";

let history: ReturnType<typeof createMemoryHistory> | null = null;

export const sessionPage = {
  path: () => history?.get() ?? null,
  navigate: (path: string) => history?.set({ value: path }),
  currentSessionRef,
};

conversation.registerView("sessionPage", (props) => {
  history = createMemoryHistory();
  history.set({ value: String(props.path ?? "/"), replace: true });
  retainAgentEventHub();
  onCleanup(releaseAgentEventHub);
  return (
    <div class="h-screen bg-canvas text-fg" data-testid="session-page-harness">
      <MemoryRouter history={history}>
        <Route path="/session/:id" component={SessionRoute} />
        <Route path="/session/:id/sub/:subagentId" component={SubagentView} />
        <Route path="/session/:id/archive/:compactionId" component={ArchiveView} />
        <Route path={["/", "*"]} component={() => <div data-testid="harness-home">home</div>} />
      </MemoryRouter>
      <ToastHost />
    </div>
  );
});
