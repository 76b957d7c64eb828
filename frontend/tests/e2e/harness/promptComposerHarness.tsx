// The two composers for browser tests. "homeComposer": the home composer in a router whose
// navigations are logged, over a workspace store the test switches, sending through the real home
// submission. "sessionComposer": the in-session composer over a session store leased from the
// window's session manager, with the session's workspace locked.
import { MemoryRouter, Route, useLocation } from "@solidjs/router";
import { createEffect, createSignal, onCleanup } from "solid-js";
// The composers' own files: the module's index fills the SessionComposer seam, which the seam
// gallery shows unfilled.
import { HomeComposer, type HomeComposerHandle } from "../../../src/conversation/composer/prompt/HomeComposer";
import { SessionComposer } from "../../../src/conversation/composer/prompt/SessionComposer";
import { workspaceStoreSeam, sketchpadSeam, type SketchPicture } from "../../../src/conversation/seams";
import { homeSelection } from "../../../src/conversation/homeModel";
import { acquireSessionStore } from "../../../src/conversation/session/manager";
import { sendHomePrompt } from "../../../src/conversation/submission";
import { retainAgentEventHub, releaseAgentEventHub } from "../../../src/foundation/engine";
import { ToastHost } from "../../../src/foundation/ui/ToastHost";
import { conversation } from "./conversationHarness";

const MODEL = { providerId: "zuvi", modelId: "glm-5" };

/** What the composer views did, for the test to read. */
export const promptComposers = {
  paths: [] as string[],
  sent: [] as Array<{ text: string; attachments: unknown[] }>,
  handle: null as HomeComposerHandle | null,
  setWorkspace: (_path: string | null) => {},
  /** Puts a picture into the sketchpad's hand-over slot. */
  handOverSketch: (_picture: SketchPicture) => {},
  sketchpadOpened: 0,
};

function fillSketchpad(): void {
  const [waiting, setWaiting] = createSignal<SketchPicture | null>(null);
  sketchpadSeam.fill({
    open: () => void (promptComposers.sketchpadOpened += 1),
    waiting,
    take: () => {
      const picture = waiting();
      setWaiting(null);
      return picture;
    },
  });
  promptComposers.handOverSketch = setWaiting;
}

function fillWorkspace(initial: string | null): void {
  const [current, setCurrent] = createSignal<string | null>(initial);
  promptComposers.setWorkspace = setCurrent;
  workspaceStoreSeam.fill({
    current,
    recents: () => (current() ? [current()!] : []),
    switchWorkspace: async (path) => void setCurrent(path),
    permissionNotice: () => null,
    raisePermissionNotice: () => {},
    clearPermissionNotice: () => {},
    refreshWorkspaces: async () => {},
    removeRecent: async () => {},
    loadFailed: () => false,
  });
}

function PathLog() {
  const location = useLocation();
  createEffect(() => promptComposers.paths.push(location.pathname));
  return <p class="sr-only" data-testid="path">{location.pathname}</p>;
}

conversation.registerView("homeComposer", (props) => {
  fillWorkspace((props.workspace as string | null | undefined) ?? "/work/登录页");
  fillSketchpad();
  // A chosen model fills the toolbar's settings group as the home page would.
  if (props.model) void homeSelection.loadModelCatalog().then(() => homeSelection.selectHomeModel("openai", "gpt-x"));
  const Home = () => (
    <div class="mx-auto w-full max-w-[760px] p-6">
      <h1 class="mb-3 text-lg">今天想做点什么？</h1>
      <HomeComposer
        sending={false}
        sendDisabled={false}
        ref={(handle) => (promptComposers.handle = handle)}
        onSend={(prompt) => {
          promptComposers.sent.push(prompt);
          if (props.submit !== true) return true;
          return sendHomePrompt(
            { ...prompt, model: MODEL, thinkingLevel: "medium", workspace: workspaceStoreSeam.get().current(), selectionReady: true },
            () => {},
          );
        }}
      />
      <PathLog />
    </div>
  );
  return (
    <div class="min-h-screen bg-canvas text-fg">
      <MemoryRouter>
        <Route path="*" component={Home} />
      </MemoryRouter>
      <ToastHost />
    </div>
  );
});

conversation.registerView("sessionComposer", (props) => {
  fillWorkspace((props.workspace as string | undefined) ?? null);
  fillSketchpad();
  retainAgentEventHub();
  const lease = acquireSessionStore(props.sessionId as string, { workspace: props.workspace as string });
  onCleanup(() => {
    lease.release();
    releaseAgentEventHub();
  });
  (window as unknown as { __sessionStore: unknown }).__sessionStore = lease.store;
  const Page = () => (
    <div class="mx-auto flex min-h-screen w-full max-w-[900px] flex-col justify-end p-6">
      <p class="mb-2 text-xs text-muted" data-testid="session-busy">{lease.store.busy() ? "busy" : "idle"}</p>
      <SessionComposer store={lease.store} />
      <PathLog />
    </div>
  );
  return (
    <div class="min-h-screen bg-canvas text-fg">
      <MemoryRouter>
        <Route path="*" component={Page} />
      </MemoryRouter>
      <ToastHost />
    </div>
  );
});
