// Browser-test harness: exposes the foundation modules on the page so Playwright can drive them
// in a real browser, with or without the fake shell bridge, and the conversation test bed.
import "./harness.css";
import * as bridge from "../../../src/foundation/bridge";
// The session page's neighbours (subagent cards, the in-session composer, reading aloud), wired as
// the app's composition root wires them; tests that want stubs call `stubSeams`.
import "../../../src/app/seams/sessionPage";
import "../../../src/app/seams/speech";
import { gate } from "./authHarness";
import { conversation } from "./conversationHarness";
import "./linksHarness";
import "./friendsHarness";
import "./appPaneHarness";
import { marketImages } from "./marketImagesHarness";
import { composerLog } from "./composerHarness";
import { mentionLog } from "./mentionFieldHarness";
import { attachments } from "./attachmentsHarness";
import { submission } from "./submissionHarness";
import { promptComposers } from "./promptComposerHarness";
import { markdown } from "./markdownHarness";
import { questions } from "./questionsHarness";
import { sessionPage } from "./sessionPageHarness";
import { cards } from "./cardsHarness";
import { transcript } from "./transcriptHarness";
import * as daemon from "../../../src/foundation/daemon";
import { attachCloudConfigInjector, pluginUiUrl } from "../../../src/apps";
import * as favorites from "../../../src/apps/favorites";
import * as engine from "../../../src/foundation/engine";
import * as friendsBridge from "../../../src/friends/bridge";
import * as friendsPending from "../../../src/friends/pending";
import * as localToken from "../../../src/foundation/daemon/localToken";
import * as sse from "../../../src/foundation/sse";
import { render } from "solid-js/web";
import { authClient, sessionTokens } from "../../../src/foundation/auth/authClient";
import { LoginPanel, type LoginPanelProps } from "../../../src/foundation/auth/LoginPanel";
import { currentStoreInspector, mountStoreInspector } from "./storeInspector";

// Mounts the login panel into #root; returns the unmount function.
function renderLoginPanel(props: LoginPanelProps): () => void {
  const root = document.getElementById("root")!;
  return render(() => LoginPanel(props), root);
}
const auth = { authClient, sessionTokens, renderLoginPanel, ...gate };

declare global {
  interface Window {
    __harness: {
      bridge: typeof bridge;
      daemon: typeof daemon;
      engine: typeof engine;
      localToken: typeof localToken;
      sse: typeof sse;
      auth: typeof auth;
      conversation: typeof conversation;
      markdown: typeof markdown;
      questions: typeof questions;
      cards: typeof cards;
      transcript: typeof transcript;
      sessionStore: { mountStoreInspector: typeof mountStoreInspector; currentStoreInspector: typeof currentStoreInspector };
      friends: { bridge: typeof friendsBridge; pending: typeof friendsPending };
      composerLog: typeof composerLog;
      mentionLog: typeof mentionLog;
      attachments: typeof attachments;
      submission: typeof submission;
      sessionPage: typeof sessionPage;
      promptComposers: typeof promptComposers;
      apps: { attachCloudConfigInjector: typeof attachCloudConfigInjector; pluginUiUrl: typeof pluginUiUrl; favorites: typeof favorites };
      marketImages: typeof marketImages;
    };
  }
}

window.__harness = {
  bridge,
  daemon,
  engine,
  localToken,
  sse,
  auth,
  conversation,
  markdown,
  questions,
  cards,
  transcript,
  sessionStore: { mountStoreInspector, currentStoreInspector },
  friends: { bridge: friendsBridge, pending: friendsPending },
  composerLog,
  mentionLog,
  attachments,
  submission,
  sessionPage,
  promptComposers,
  apps: { attachCloudConfigInjector, pluginUiUrl, favorites },
  marketImages,
};
