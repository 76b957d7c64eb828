// What the home page mounts around its composer: the text of a failed submission comes back on
// mount, a session is prepared in the background while the page is visible and idle, and a send
// starts the submission and moves to the pending page only when the submission took it.
import { createEffect, createSignal, onCleanup, onMount, type Accessor } from "solid-js";
import { ownerSubjectKey } from "../../foundation/engine";
import { translate } from "../../foundation/i18n/translate";
import { showToast } from "../../foundation/ui/toast";
import { homeAccountScopeSeam, promptOwnerKey } from "./ownerKey";
import { PENDING_SESSION_PATH } from "./PendingSessionPage";
import { dropPreparedSessionsOfOtherOwners, preparePromptSession } from "./preparedSessions";
import { promptSubmission, resetPromptSubmission, startPromptSubmission } from "./promptSubmission";
import { MEMORY_REPAIR_PURPOSE, type PromptAttachment, type PromptModel, type PromptRequest, type ThinkingLevel } from "./types";

export interface HomeComposerDraft {
  setText(text: string): void;
  setAttachments(attachments: PromptAttachment[]): void;
}

/**
 * On the home page's mount: a failed submission's text and attachments return to the composer
 * (repair prompts excepted); then the record is reset unless it is idle, a repair prompt, or a
 * failure that a send of the same text will retry (it carries a client request id).
 */
export function restoreHomePrompt(composer: HomeComposerDraft): void {
  const current = promptSubmission();
  const repair = current.purpose === MEMORY_REPAIR_PURPOSE;
  if (current.status === "error" && !repair) {
    composer.setText(current.text);
    composer.setAttachments([...current.attachments]);
  }
  const retryable = current.status === "error" && Boolean(current.clientRequestId);
  if (!repair && current.status !== "idle" && !retryable) resetPromptSubmission();
}

/** The owner key of prepared sessions, following sign-in changes and the account scope. */
export function createPromptOwnerKey(): Accessor<string | null> {
  return () => {
    ownerSubjectKey(); // a change of signed-in account is a change of owner
    return promptOwnerKey(homeAccountScopeSeam.get()());
  };
}

/** Whether the home page can be seen: its title is in the document, laid out, not hidden from
 * the user (inert or aria-hidden around it), and the document itself is visible. */
export function isHomePageVisible(title: Element | null | undefined): boolean {
  if (!title || !title.isConnected || document.visibilityState !== "visible") return false;
  if (title.getClientRects().length === 0) return false;
  return !title.closest("[inert], [aria-hidden='true']");
}

/** `isHomePageVisible` as a signal, re-read when the document's visibility, the title's layout
 * or the hiding attributes above it change. */
export function createHomeVisibility(title: Accessor<Element | null | undefined>): Accessor<boolean> {
  const [visible, setVisible] = createSignal(false);
  onMount(() => {
    const update = () => setVisible(isHomePageVisible(title()));
    const resize = new ResizeObserver(update);
    const hiding = new MutationObserver(update);
    createEffect(() => {
      const element = title();
      resize.disconnect();
      if (element) resize.observe(element);
      update();
    });
    hiding.observe(document.documentElement, { subtree: true, attributes: true, attributeFilter: ["inert", "aria-hidden"] });
    document.addEventListener("visibilitychange", update);
    onCleanup(() => {
      resize.disconnect();
      hiding.disconnect();
      document.removeEventListener("visibilitychange", update);
    });
  });
  return visible;
}

export interface HomeSelection {
  ownerKey: Accessor<string | null>;
  workspace: Accessor<string | null>;
  model: Accessor<PromptModel | null>;
  thinkingLevel: Accessor<ThinkingLevel>;
  /** The home page's workspace and model choices have loaded. */
  selectionReady: Accessor<boolean>;
  visible: Accessor<boolean>;
}

/** Keeps a session prepared for the current choices while the idle home page is visible. */
export function prepareSessionsWhileVisible(selection: HomeSelection): void {
  createEffect(() => {
    const ownerKey = selection.ownerKey();
    const workspace = selection.workspace();
    const model = selection.model();
    const thinkingLevel = selection.thinkingLevel();
    const idle = promptSubmission().status === "idle";
    dropPreparedSessionsOfOtherOwners(ownerKey);
    if (!ownerKey || !selection.visible() || !selection.selectionReady() || !idle || !workspace || !model) return;
    preparePromptSession({ ownerKey, workspace, model, thinkingLevel }).catch(() => undefined);
  });
}

export interface HomeSend {
  text: string;
  attachments: readonly PromptAttachment[];
  model: PromptModel | null;
  thinkingLevel: ThinkingLevel;
  workspace: string | null;
  selectionReady: boolean;
}

/**
 * Sends the home prompt. Answers true when the submission took it and the page moved to the
 * pending session; false when there was nothing to send, the choices were not ready, or another
 * submission is running (then the info toast says so and the composer keeps everything).
 */
export function sendHomePrompt(send: HomeSend, navigate: (path: string) => void): boolean {
  const text = send.text.trim();
  if (!text && send.attachments.length === 0) return false;
  if (!send.selectionReady) return false;
  const request: PromptRequest = {
    text,
    attachments: [...send.attachments],
    model: send.model,
    thinkingLevel: send.thinkingLevel,
    workspace: send.workspace || null,
  };
  const start = startPromptSubmission(request);
  if (!start.taken) {
    showToast(translate("settings.deps.repairBusy"), "info");
    return false;
  }
  navigate(PENDING_SESSION_PATH);
  return true;
}
