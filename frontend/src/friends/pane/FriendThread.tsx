// The open conversation: header, the history list bound to the reading tracker, the pending sends
// at its end, and the composer. It owns no data; everything comes from the controller.
import { createMemo, For, Match, onMount, Show, Switch } from "solid-js";
import { parseDeviceConversation } from "../workspace/records";
import { currentLanguage } from "../../foundation/i18n";
import type { PendingRow } from "../pending";
import { friendText, type FriendTextKey } from "../texts";
import type { FriendsController } from "../workspace/friendsController";
import { isGroupFileControlText } from "../workspace/presentation";
import { readShareRequest, readShareResult } from "../sharing/shareMessages";
import { ConnectionDot } from "./Avatars";
import { DeviceSessionMenu } from "./DeviceSessionMenu";
import { FriendRequestCard } from "./FriendRequestCard";
import { MessageBubble } from "./MessageBubble";
import { SidePanel } from "./SidePanel";
import { FriendComposer } from "./FriendComposer";
import { DeviceRequestCard, IncomingShareCard, ShareResultLine } from "./ShareCards";
import { bindReadingTracker } from "./readingBinder";

const PHASE_TEXT: Partial<Record<PendingRow["phase"], FriendTextKey>> = {
  saving: "localSaving",
  queued: "localSending",
  sending: "localSending",
  failed: "localSendFailed",
};

export function FriendThread(props: { controller: FriendsController; onBack: () => void }) {
  const c = props.controller;
  const t = (key: FriendTextKey) => friendText(currentLanguage(), key);
  let scroller!: HTMLDivElement;
  let content!: HTMLOListElement;

  const Pending = (row: { row: PendingRow }) => {
    const phase = () => PHASE_TEXT[row.row.phase];
    return (
      <li class="fc-message fc-message-out fc-pending" data-pending-id={row.row.id} data-phase={row.row.phase}>
        <div class="fc-bubble fc-bubble-out">
          <span class="fc-text">{row.row.text}</span>
        </div>
        <div class="fc-meta">
          <Show when={phase()}>{(key) => <span class="fc-phase">{t(key())}</span>}</Show>
          <Show when={row.row.phase === "failed"}>
            <Show when={row.row.error}>{(key) => <span class="fc-delivery" data-tone="failed">{t(key())}</span>}</Show>
            <button type="button" class="fc-link" onClick={() => void c.retrySubmission(row.row.id)}>
              {t("retryMessage")}
            </button>
            <button type="button" class="fc-link" onClick={() => c.discardSubmission(row.row.id)}>
              {t("discardMessage")}
            </button>
          </Show>
        </div>
      </li>
    );
  };

  onMount(() => bindReadingTracker(scroller, content, c.reading));

  // Group files travel as thread messages whose text only the groups screen reads: never shown here.
  const shown = createMemo(() => c.visibleMessages().filter((message) => !isGroupFileControlText(message.text)));
  const empty = () => c.reading.loaded() && shown().length === 0 && c.pendingMessages().length === 0;

  // Whose device the thread talks to: one's own, a friend's, or one's own as a friend visits it.
  const directionTag = (): FriendTextKey | null => {
    const device = parseDeviceConversation(c.state.selected ?? "");
    if (!device) return null;
    const me = c.account();
    return device.owner === me ? "myDevices" : "sharedDevice";
  };

  return (
    <div class="fc-main">
    <section class="fc-thread" aria-label={c.currentTitle()}>
      <header class="fc-thread-header">
        <button type="button" class="fc-back" onClick={() => props.onBack()}>
          {t("back")}
        </button>
        <h2 class="fc-thread-title">{c.currentTitle()}</h2>
        <Show when={directionTag()}>{(key) => <span class="fc-tag fc-direction">{t(key())}</span>}</Show>
        <Show when={c.conversationConnection(c.state.selected)}>{(mode) => <ConnectionDot mode={mode()} />}</Show>
        <Show when={c.execution.active()}>
          <DeviceSessionMenu controller={c} />
        </Show>
        <button
          type="button"
          class="fc-icon-button fc-panel-toggle"
          title={t("rightPanelToggle")}
          aria-label={t("rightPanelToggle")}
          aria-pressed={c.rightPanelOpen()}
          onClick={() => c.toggleRightPanelButton()}
          onMouseEnter={() => c.openRightPanelHover()}
          onMouseLeave={() => c.scheduleRightPanelLeave()}
        >
          ▥
        </button>
      </header>
      <div class="fc-history" ref={(element) => (scroller = element)}>
        <Show when={c.incomingRequest(c.state.selected)}>{(request) => <FriendRequestCard controller={c} request={request()} />}</Show>
        <ol class="fc-history-list" ref={(element) => (content = element)}>
          <For each={shown()}>
            {(message) => (
              <Switch fallback={<MessageBubble controller={c} message={message} />}>
                <Match when={message.eventKind === "friend.device.available" && c.state.selected?.startsWith("person:")}>
                  <li class="fc-event-card" data-anchor-key={c.friendMessageAnchor(message)} data-seq={message.seq}>
                    <IncomingShareCard controller={c} message={message} />
                  </li>
                </Match>
                <Match when={readShareRequest(message.text)}>
                  {(request) => (
                    <li class="fc-message" classList={{ "fc-message-out": message.direction === "out" }} data-anchor-key={c.friendMessageAnchor(message)} data-seq={message.seq}>
                      <DeviceRequestCard controller={c} message={message} request={request()} />
                    </li>
                  )}
                </Match>
                <Match when={readShareResult(message.text)}>
                  {(result) => (
                    <li class="fc-event" data-anchor-key={c.friendMessageAnchor(message)} data-seq={message.seq}>
                      <ShareResultLine result={result()} />
                    </li>
                  )}
                </Match>
                <Match when={message.direction === "event" || message.kind === "event"}>
                  <li class="fc-event" data-anchor-key={c.friendMessageAnchor(message)} data-seq={message.seq}>
                    {c.preview(message)}
                  </li>
                </Match>
              </Switch>
            )}
          </For>
          <For each={c.pendingMessages()}>{(row) => <Pending row={row} />}</For>
        </ol>
        <Show when={empty()}>
          <p class="fc-empty">{t(c.execution.active() ? "newSessionHint" : "noMessages")}</p>
        </Show>
      </div>
      <Show when={c.awayFromLatest()}>
        <button type="button" class="fc-latest" onClick={() => void c.loadHistory("latest")}>
          {t("latestMessages")}
        </button>
      </Show>
      <FriendComposer controller={c} />
    </section>
    <Show when={c.rightPanelOpen()}>
      <SidePanel controller={c} />
    </Show>
    </div>
  );
}
