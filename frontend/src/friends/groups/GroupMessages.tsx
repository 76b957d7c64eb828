// The open group's messages: bubbles (the user's own on the right, with the read-receipt ring),
// files as a card (fetchable here, or a list of names and sizes), and the list that sticks to the bottom while the
// user reads the latest messages.
import { createEffect, createSignal, For, on, Show } from "solid-js";
import { parseAttachmentsText } from "./attachmentTexts";
import type { FriendGroups } from "./friendGroups";
import { GroupFileCard } from "./GroupFileCard";
import { readReceipts } from "./groupDisplay";
import type { GroupMessage } from "./groupRecords";

const STICK_PX = 72;

function ReadRing(props: { groups: FriendGroups; message: GroupMessage }) {
  const [open, setOpen] = createSignal(false);
  const receipts = () => readReceipts(props.message, props.groups.detail()?.members ?? []);
  const fraction = () => (receipts().total === 0 ? 1 : receipts().read.length / receipts().total);
  return (
    <Show when={receipts().total > 0}>
      <span class="fc-group-receipt relative">
        <button type="button" class="fc-group-ring" title={receipts().label} aria-label={receipts().label} onClick={() => setOpen((v) => !v)}>
          <svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
            <circle cx="8" cy="8" r="6" fill="none" stroke="currentColor" stroke-opacity="0.3" stroke-width="2" />
            <circle cx="8" cy="8" r="6" fill="none" stroke="currentColor" stroke-width="2" stroke-dasharray={`${fraction() * 37.7} 37.7`} transform="rotate(-90 8 8)" />
          </svg>
        </button>
        <Show when={open()}>
          <div class="fc-group-readers" role="dialog" aria-label={receipts().label}>
            <div class="font-medium">{receipts().label}</div>
            <div>已读：{receipts().read.map((m) => m.displayName).join("、") || "—"}</div>
            <div>未读：{receipts().unread.map((m) => m.displayName).join("、") || "—"}</div>
          </div>
        </Show>
      </span>
    </Show>
  );
}

export function GroupMessages(props: { groups: FriendGroups; sentTick: () => number }) {
  const g = props.groups;
  let list: HTMLDivElement | undefined;
  let stick = true;
  const toBottom = () => {
    if (list) list.scrollTop = list.scrollHeight;
  };
  const own = (message: GroupMessage) => message.senderAccountId === g.account() && message.senderType === "human";

  // A newly opened group and a send go to the bottom; new messages follow while the user is near it.
  createEffect(on(g.selectedGroupId, () => ((stick = true), queueMicrotask(toBottom))));
  createEffect(on(props.sentTick, () => ((stick = true), queueMicrotask(toBottom)), { defer: true }));
  createEffect(on(g.messages, () => stick && queueMicrotask(toBottom)));

  return (
    <div
      ref={list}
      class="fc-history fc-group-history"
      onScroll={() => {
        if (list) stick = list.scrollHeight - list.scrollTop - list.clientHeight <= STICK_PX;
      }}
    >
      <ul class="fc-history-list">
        <For each={g.messages()}>
          {(message) => (
            <li class="fc-message" classList={{ "fc-message-out": own(message) }} data-seq={message.seq}>
              <Show when={!own(message)}>
                <span class="fc-meta">{message.senderName}</span>
              </Show>
              <div class="fc-bubble" classList={{ "fc-bubble-out": own(message), "fc-bubble-in": !own(message) }}>
                <Show when={parseAttachmentsText(message.text)} fallback={message.text}>
                  {(found) => (
                    <GroupFileCard message={message} attachments={found()} sentByUser={own(message)} account={g.account()} localDeviceId={g.localDeviceId()} />
                  )}
                </Show>
              </div>
              <Show when={own(message)}>
                <span class="fc-meta">
                  <ReadRing groups={g} message={message} />
                </span>
              </Show>
            </li>
          )}
        </For>
      </ul>
    </div>
  );
}
