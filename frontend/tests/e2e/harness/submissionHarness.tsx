// The home prompt's way into a new session for browser tests: a router with a bare home page
// (composer text, attachments, send), the pending page at "/session/__pending__" and a session
// route that shows what the session's store holds; the folder-permission dialog and toasts.
import { createSignal, For, onMount } from "solid-js";
import { Route, Router, useNavigate, useParams } from "@solidjs/router";
import {
  createHomeVisibility,
  createPromptOwnerKey,
  PendingSessionPage,
  PENDING_SESSION_PATH,
  prepareSessionsWhileVisible,
  preparedSessionKeys,
  promptSubmission,
  resetPromptSubmission,
  restoreHomePrompt,
  sendHomePrompt,
  submitPrompt,
  type PromptAttachment,
} from "../../../src/conversation/submission";
import { WorkspacePermissionDialog } from "../../../src/conversation/workspacePaths";
import { ToastHost } from "../../../src/foundation/ui/ToastHost";
import { conversation } from "./conversationHarness";
import { SessionStoreProbe } from "./sessionStoreProbe";

export const submission = { submitPrompt, promptSubmission, resetPromptSubmission, preparedSessionKeys };

const MODEL = { providerId: "zuvi", modelId: "glm-5" };
export const HOME_WORKSPACE = "/work/登录页";

function HomeProbe() {
  const navigate = useNavigate();
  const [text, setText] = createSignal("");
  const [attachments, setAttachments] = createSignal<PromptAttachment[]>([]);
  const [title, setTitle] = createSignal<HTMLElement>();
  onMount(() => restoreHomePrompt({ setText, setAttachments }));
  prepareSessionsWhileVisible({
    ownerKey: createPromptOwnerKey(),
    workspace: () => HOME_WORKSPACE,
    model: () => MODEL,
    thinkingLevel: () => "medium",
    selectionReady: () => true,
    visible: createHomeVisibility(title),
  });
  const send = () => {
    const moved = sendHomePrompt(
      { text: text(), attachments: attachments(), model: MODEL, thinkingLevel: "medium", workspace: HOME_WORKSPACE, selectionReady: true },
      navigate,
    );
    if (moved) {
      setText("");
      setAttachments([]);
    }
  };
  return (
    <div class="p-6" data-testid="home">
      <h1 ref={setTitle} class="mb-2 text-lg">今天想做点什么？</h1>
      <textarea class="w-96 rounded bg-elevated p-2" data-testid="home-text" value={text()} onInput={(event) => setText(event.currentTarget.value)} />
      <ul data-testid="home-attachments">
        <For each={attachments()}>{(attachment) => <li>{attachment.name}</li>}</For>
      </ul>
      <button type="button" class="rounded bg-accent px-3 py-1" data-testid="home-send" onClick={send}>
        发送
      </button>
      <button
        type="button"
        class="ml-2 rounded bg-elevated px-3 py-1"
        data-testid="home-attach"
        onClick={() => setAttachments((list) => [...list, { mime: "text/plain", name: `附件${list.length + 1}.txt`, size: 3, url: "" }])}
      >
        附件
      </button>
      <button type="button" class="ml-2 rounded bg-elevated px-3 py-1" data-testid="go-pending" onClick={() => navigate(PENDING_SESSION_PATH)}>
        等待页
      </button>
    </div>
  );
}

function SessionRoute() {
  const params = useParams();
  return (
    <div class="p-4" data-testid="session-route" data-session={params.id}>
      <SessionStoreProbe sessionId={params.id!} />
    </div>
  );
}

conversation.registerView("promptSubmission", () => (
  <div class="min-h-screen bg-canvas text-fg">
    <Router>
      <Route path={PENDING_SESSION_PATH} component={PendingSessionPage} />
      <Route path="/session/:id" component={SessionRoute} />
      <Route path="*" component={HomeProbe} />
    </Router>
    <p class="px-6 text-xs text-muted" data-testid="submission-status">
      {promptSubmission().status}
    </p>
    <WorkspacePermissionDialog />
    <ToastHost />
  </div>
));
