// One message of the open thread: the bubble ("in" on the panel colour, "out" green), the sender
// line of an agent's reply (the person and the device, with the agent badge on receipts), the
// time and, for outgoing messages, the delivery label with its tone icon and the status check.
import { Show } from "solid-js";
import { currentLanguage } from "../../foundation/i18n";
import { FriendAttachments } from "../files";
import { friendText, type FriendTextKey } from "../texts";
import type { FriendsController } from "../workspace/friendsController";
import type { DeliveryTone } from "../workspace/presentation";
import { timeOf, type FriendMessage } from "../workspace/records";

const TONE_ICON: Record<DeliveryTone, string> = { failed: "!", queued: "◷", read: "✓✓", delivered: "✓", pending: "…" };
const AGENT_REPLY_KINDS = new Set(["device.reply", "agent.receipt", "owner.receipt"]);

/** The time of day, with the date in front for messages of another day. */
function clock(value: FriendMessage["createdAt"], language: string): string {
  const at = timeOf(value);
  if (!at) return "";
  const date = new Date(at);
  const time = date.toLocaleTimeString(language, { hour: "2-digit", minute: "2-digit" });
  return date.toDateString() === new Date().toDateString() ? time : `${date.toLocaleDateString(language, { month: "numeric", day: "numeric" })} ${time}`;
}

const sourceOf = (message: FriendMessage) => {
  const source = message.routing?.source;
  return typeof source === "object" && source !== null ? (source as Record<string, unknown>) : null;
};
const fromAgent = (message: FriendMessage) => sourceOf(message)?.conversationKind === "agent";
const senderRole = (message: FriendMessage) => (message as { senderRole?: unknown; sender?: { role?: unknown } }).senderRole ?? (message as { sender?: { role?: unknown } }).sender?.role;

export const isAgentReply = (message: FriendMessage) => senderRole(message) === "agent" || AGENT_REPLY_KINDS.has(message.kind ?? "");
export const isAgentReceipt = (message: FriendMessage) => message.kind === "agent.receipt" || message.agent?.type === "receipt";

/** Where an agent's message came from: its device record, else the routing source. */
function agentOrigin(message: FriendMessage): { accountId: string; deviceId: string } | null {
  const source = sourceOf(message);
  const accountId = message.device?.accountId ?? (typeof source?.accountId === "string" ? source.accountId : undefined) ?? message.peer;
  const deviceId = message.device?.deviceId ?? (typeof source?.deviceId === "string" ? source.deviceId : undefined);
  return accountId && deviceId ? { accountId, deviceId } : null;
}

export function MessageBubble(props: { controller: FriendsController; message: FriendMessage }) {
  const c = props.controller;
  const t = (key: FriendTextKey) => friendText(currentLanguage(), key);
  const message = props.message;
  const out = message.direction === "out";
  const delivery = () => c.messageDelivery(message);

  const sender = () => {
    if (out || !isAgentReply(message)) return null;
    const origin = agentOrigin(message);
    const person = c.personName(origin?.accountId ?? message.peer ?? "");
    if (!origin) return person;
    const list = origin.accountId === c.account() ? c.ownDevices() : (c.devices()[origin.accountId] ?? []);
    return `${person} · ${c.deviceLabel(list.find((d) => d.deviceId === origin.deviceId))}`;
  };
  // A receipt for a session on this very device can be opened here.
  const localSession = () => {
    if (!isAgentReceipt(message)) return null;
    const sessionId = message.agent?.sessionId;
    const origin = agentOrigin(message);
    const local = c.ownDevices().find((d) => d.local);
    return typeof sessionId === "string" && sessionId && origin && local && origin.accountId === c.account() && origin.deviceId === local.deviceId ? sessionId : null;
  };

  return (
    <li
      class="fc-message"
      classList={{ "fc-message-out": out, "fc-message-in": !out }}
      data-anchor-key={c.friendMessageAnchor(message)}
      data-seq={message.seq}
      data-direction={message.direction}
    >
      <Show when={sender()}>
        {(name) => (
          <span class="fc-sender">
            {name()}
            <Show when={isAgentReceipt(message)}>
              <span class="fc-agent-badge">{t("senderAgentBadge")}</span>
            </Show>
          </span>
        )}
      </Show>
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
          <span class="fc-tone-icon" data-tone={delivery().tone} aria-hidden="true">
            {TONE_ICON[delivery().tone]}
          </span>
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
        <Show when={localSession()}>
          {(sessionId) => (
            <button type="button" class="fc-link" onClick={() => window.dispatchEvent(new CustomEvent("zuvi:open-session", { detail: sessionId() }))}>
              {t("openSession")}
            </button>
          )}
        </Show>
      </div>
    </li>
  );
}
