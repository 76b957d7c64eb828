// The agent pane's home page: a headline that proposes what to do next, the home composer and
// the status strips under it. It ties the home state (journeys and attention items), the model
// defaults and prompt submission together.
import { useNavigate } from "@solidjs/router";
import { createEffect, createMemo, createSignal, onCleanup, onMount, Show, untrack, type JSX } from "solid-js";
import { agentBaseUrl, daemonBaseUrl } from "../../foundation/bridge/runtime";
import { agentApi } from "../../foundation/engine";
import { translate } from "../../foundation/i18n";
import { currentLanguage } from "../../foundation/i18n/language";
import { showToast } from "../../foundation/ui/toast";
import { followCurrentWorkspace, homeSelection, loadModelCatalog, loadWorkspaceDefault } from "../homeModel";
import { dependencyStoreSeam, favoritesButtonSeam, workspaceStoreSeam } from "../seams";
import { SeamView } from "../seams/seam";
import {
  createHomeVisibility,
  createPromptOwnerKey,
  isHomePageVisible,
  MEMORY_REPAIR_PURPOSE,
  preparePromptSession,
  prepareSessionsWhileVisible,
  promptSubmission,
  restoreHomePrompt,
  sendHomePrompt,
  type HomeSelection as SubmissionSelection,
} from "../submission";
import { HomeComposer, type HomeComposerHandle, type HomePrompt } from "../composer/prompt/HomeComposer";
import { CloudSignInStrip, MemoryStatusStrip } from "../deps/components";
import { homeHeadline } from "./state/headline";
import { TimersEntryButton } from "./TimersEntryButton";
import { VcsStatusList, vcsRepositories, type VcsRepository } from "./VcsStatusChip";
import { homeInsights, homeState } from "./windowHomeState";
import "./home.css";

const DEFAULT_POLL_MS = 5_000;
export const NEW_SESSION_VIEW_EVENT = "zuvi:newSessionViewOpened";

export function HomePage(_props: { path: string }): JSX.Element {
  const navigate = useNavigate();
  const engine = homeState;
  const selection = homeSelection;
  const [headlineElement, setHeadlineElement] = createSignal<HTMLElement>();
  const visible = createHomeVisibility(headlineElement);
  const workspace = () => workspaceStoreSeam.get().current();
  const headline = createMemo(() =>
    homeHeadline(engine.state(), currentLanguage(), { engine: agentBaseUrl(), daemon: daemonBaseUrl() }),
  );
  let composer: HomeComposerHandle | undefined;
  let mounted = true;

  // A failed submission's prompt comes back into the composer (the record is reset on mount).
  const submission = untrack(promptSubmission);
  const initial: HomePrompt | undefined =
    submission.status === "error" && submission.purpose !== MEMORY_REPAIR_PURPOSE
      ? { text: submission.text, attachments: [...submission.attachments] }
      : undefined;

  // Read into a plain signal, not a resource: a pending resource would suspend the whole
  // workspace behind the window's lazy-loading boundary.
  const [repositories, setRepositories] = createSignal<VcsRepository[]>([]);
  let vcsRead = 0;
  createEffect(() => {
    const path = workspace();
    const read = ++vcsRead;
    if (!path) return setRepositories([]);
    agentApi.getWorkspaceVcs!({ path })
      .then(vcsRepositories, () => [])
      .then((found: VcsRepository[]) => {
        if (read === vcsRead) setRepositories(found);
      });
  });

  const ownerKey = createPromptOwnerKey();
  const model = () => selection.selection();
  const prepared: SubmissionSelection = {
    ownerKey,
    workspace,
    model,
    thinkingLevel: () => selection.thinking(),
    selectionReady: () => selection.homeSelectionReady(),
    visible,
  };
  prepareSessionsWhileVisible(prepared);

  /** Prepares a session for the current choices now, when the idle page can be seen. */
  function prepareNow() {
    const owner = ownerKey();
    const chosen = model();
    const folder = workspace();
    if (!owner || !chosen || !folder || !isHomePageVisible(headlineElement()) || !selection.homeSelectionReady()) return;
    if (promptSubmission().status !== "idle") return;
    preparePromptSession({ ownerKey: owner, workspace: folder, model: chosen, thinkingLevel: selection.thinking() }).catch(() => undefined);
  }

  const reloadDefault = () => {
    const folder = workspace();
    if (folder) void loadWorkspaceDefault(folder);
  };

  // Attention consumption: an item counts as shown once it stayed in the headline for a frame.
  let frame: number | null = null;
  const cancelFrame = () => {
    if (frame !== null) cancelAnimationFrame(frame);
    frame = null;
  };
  createEffect(() => {
    const shown = headline();
    const owner = engine.state().owner;
    const canSee = visible();
    cancelFrame();
    const { attentionId: id, attentionRevision: revision } = shown;
    if (!id || !revision || !owner || !canSee) return;
    const identity = engine.identityRevision();
    frame = requestAnimationFrame(() => {
      frame = null;
      if (!mounted || !isHomePageVisible(untrack(headlineElement))) return;
      const now = untrack(headline);
      if (now.attentionId !== id || now.attentionRevision !== revision || untrack(() => engine.state().owner) !== owner) return;
      engine.consume(id, revision, owner, identity);
    });
  });

  onMount(() => {
    void loadModelCatalog();
    followCurrentWorkspace(); // window-wide: the default follows the current workspace from now on
    void workspaceStoreSeam.get().refreshWorkspaces().catch(() => undefined);
    const poll = setInterval(() => {
      if (isHomePageVisible(untrack(headlineElement))) reloadDefault();
    }, DEFAULT_POLL_MS);
    const onReturn = () => {
      prepareNow();
      reloadDefault();
    };
    document.addEventListener("visibilitychange", onReturn);
    window.addEventListener("focus", onReturn);
    dependencyStoreSeam.get().startDependencyStore();
    engine.setInsightsGenerator(homeInsights);
    void engine.enter();
    const onNewSessionView = () => void engine.enter();
    window.addEventListener(NEW_SESSION_VIEW_EVENT, onNewSessionView);
    // The composer already starts with the failed prompt; this resets the record as it should.
    restoreHomePrompt({ setText: () => {}, setAttachments: () => {} });
    onCleanup(() => {
      mounted = false;
      clearInterval(poll);
      document.removeEventListener("visibilitychange", onReturn);
      window.removeEventListener("focus", onReturn);
      window.removeEventListener(NEW_SESSION_VIEW_EVENT, onNewSessionView);
      cancelFrame();
      engine.leave();
    });
  });

  function clickHeadline() {
    const shown = headline();
    if (!shown.clickable || !composer) return;
    const filled = shown.journeyId
      ? engine.activate(shown.journeyId, (prompt) => composer!.append(prompt))
      : composer.append(shown.prompt);
    if (!filled) {
      showToast(translate("home.fillFailed"), "error");
      return;
    }
    if (shown.attentionId) engine.open(shown.attentionId);
  }

  const send = (prompt: HomePrompt) =>
    sendHomePrompt(
      {
        text: prompt.text,
        attachments: prompt.attachments,
        model: model(),
        thinkingLevel: selection.thinking(),
        workspace: workspace(),
        selectionReady: selection.homeSelectionReady(),
      },
      navigate,
    );

  const storageNotice = () => (engine.state().phase !== "error" ? engine.state().error : null);

  return (
    <div class="tovu-home" data-workspace-page="HomePage" data-phase={engine.state().phase} data-busy={engine.state().busy ? "" : undefined}>
      <header class="tovu-home-header">
        <SeamView seam={favoritesButtonSeam} props={{}} />
      </header>
      <div class="tovu-home-column">
        <section class="tovu-home-headline" aria-label={translate("home.subtitle")}>
          <button
            type="button"
            ref={setHeadlineElement}
            class="tovu-home-headline-button"
            disabled={!headline().clickable}
            data-journey={headline().journeyId}
            data-attention={headline().attentionId}
            onClick={clickHeadline}
          >
            <span class="tovu-home-title">{headline().title}</span>
            <Show when={headline().subtitle}>
              <span class="tovu-home-subtitle">{headline().subtitle}</span>
            </Show>
          </button>
          <Show when={storageNotice()}>
            <p class="tovu-home-notice" role="status">{storageNotice()}</p>
          </Show>
        </section>

        <Show when={selection.catalogStatus() === "ready" && selection.models().length === 0}>
          <div class="tovu-home-models" role="status">
            <span>{translate("home.noProvider")}</span>
            <button type="button" class="tovu-home-link" onClick={() => navigate("/settings")}>{translate("home.noProviderAction")}</button>
          </div>
        </Show>
        <Show when={selection.catalogStatus() === "error"}>
          <div class="tovu-home-models" role="status">
            <span>{translate("home.modelsEmpty")}</span>
            <button type="button" class="tovu-home-link" onClick={() => void loadModelCatalog(true)}>{translate("common.retry")}</button>
            <button type="button" class="tovu-home-link" onClick={() => navigate("/settings")}>{translate("home.modelsEmptyAction")}</button>
          </div>
        </Show>

        <VcsStatusList repositories={repositories()} />

        <div class="tovu-home-composer" classList={{ "tovu-home-composer-lowered": repositories().length === 0 }}>
          <HomeComposer
            sending={false}
            sendDisabled={!selection.homeSelectionReady()}
            onSend={send}
            initial={initial}
            ref={(handle: HomeComposerHandle) => (composer = handle)}
          />
        </div>

        <Show when={selection.homeSelectionError()}>
          <p class="tovu-home-default-error" role="alert">
            <span>{selection.homeSelectionError()}</span>
            <button type="button" class="tovu-home-link" onClick={reloadDefault}>{translate("common.retry")}</button>
          </p>
        </Show>

        <CloudSignInStrip />
        <div class="tovu-home-footer">
          <TimersEntryButton />
          <MemoryStatusStrip />
        </div>
      </div>
    </div>
  );
}
