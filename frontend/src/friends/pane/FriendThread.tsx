// The open conversation: header, the history list bound to the reading tracker, the pending sends
// at its end, and the composer. It owns no data; everything comes from the controller.
import { For, Match, onMount, Show, Switch } from "solid-js";
import { currentLanguage } from "../../foundation/i18n";
import type { PendingRow } from "../pending";
import { friendText, type FriendTextKey } from "../texts";
import type { FriendsController } from "../workspace/friendsController";
import { timeOf, type FriendMessage } from "../workspace/records";
import { FriendAttachments } from "../files";
import { readShareRequest, readShareResult } from "../sharing/shareMessages";
import { DeviceSessionMenu } from "./DeviceSessionMenu";
import { FriendComposer } from "./FriendComposer";
import { DeviceRequestCard, IncomingShareCard, ShareResultLine } from "./ShareCards";
import { bindReadingTracker } from "./readingBinder";

const PHASE_TEXT: Partial<Record<PendingRow["phase"], FriendTextKey>> = {
  saving: "localSaving",
  queued: "localSending",
  sending: "localSending",
  failed: "localSendFailed",
};

/** The time of day, with the date in front for messages of another day. */
function clock(value: FriendMessage["createdAt"], language: string): string {
  const at = timeOf(value);
  if (!at) return "";
  const date = new Date(at);
  const time = date.toLocaleTimeString(language, { hour: "2-digit", minute: "2-digit" });
  return date.toDateString() === new Date().toDateString() ? time : `${date.toLocaleDateString(language, { month: "numeric", day: "numeric" })} ${time}`;
}

const fromAgent = (message: FriendMessage) => {
  const source = message.routing?.source;
  return typeof source === "object" && source !== null && (source as { conversationKind?: unknown }).conversationKind === "agent";
};

export function FriendThread(props: { controller: FriendsController; onBack: () => void }) {
  const c = props.controller;
  const t = (key: FriendTextKey) => friendText(currentLanguage(), key);
  let scroller!: HTMLDivElement;
  let content!: HTMLOListElement;

  const Bubble = (bubble: { message: FriendMessage }) => {
    const message = bubble.message;
    const out = message.direction === "out";
    const delivery = () => c.messageDelivery(message);
    return (
      <li
        class="fc-message"
        classList={{ "fc-message-out": out, "fc-message-in": !out }}
        data-anchor-key={c.friendMessageAnchor(message)}
        data-seq={message.seq}
        data-direction={message.direction}
      >
        <div class="fc-bubble" classList={{ "fc-bubble-out": out, "fc-bubble-in": !out }}>
          <Show when={message.text !== undefined && !message.expiredContent} fallback={<span class="fc-expired">{t("contentExpired")}</span>}>
            <span class="fc-text">{message.text}</span>
          </Show>
          <Show when={message.attachments?.length}>
            <FriendAttachments message={message} onChanged={() => void c.refreshLocal()} />
          </Show>
        </div>
        <div class="fc-meta">
          <span>{clock(message.createdAt, currentLanguage())}</span>
          <Show when={out}>
            <span class="fc-delivery" data-tone={delivery().tone}>
              {t(delivery().key)}
            </span>
            <Show when={delivery().tone === "pending" && message.requestId}>
              <button type="button" class="fc-link" title={t("retryMessage")} aria-label={t("retryMessage")} onClick={() => void c.requestStatus(message)}>
                ↻
              </button>
            </Show>
          </Show>
          <Show when={!out && fromAgent(message) && message.requestId}>
            <button type="button" class="fc-link" onClick={() => c.quoteReply(message)}>
              {t("replyMessage")}
            </button>
          </Show>
        </div>
      </li>
    );
  };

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

  const empty = () => c.reading.loaded() && c.visibleMessages().length === 0 && c.pendingMessages().length === 0;

  return (
    <section class="fc-thread" aria-label={c.currentTitle()}>
      <header class="fc-thread-header">
        <button type="button" class="fc-back" onClick={() => props.onBack()}>
          {t("back")}
        </button>
        <h2 class="fc-thread-title">{c.currentTitle()}</h2>
        <Show when={c.execution.active()}>
          <DeviceSessionMenu controller={c} />
        </Show>
      </header>
      <div class="fc-history" ref={(element) => (scroller = element)}>
        <ol class="fc-history-list" ref={(element) => (content = element)}>
          <For each={c.visibleMessages()}>
            {(message) => (
              <Switch fallback={<Bubble message={message} />}>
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
  );
}
