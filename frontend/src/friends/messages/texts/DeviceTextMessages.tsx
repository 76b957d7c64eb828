// Plain text messages between shared devices, for one friend or for all: a composer to a chosen
// friend's device, then the received and the sent messages. Received texts are shown, never run.
import { For, Show, type JSX } from "solid-js";
import { currentLanguage } from "../../../foundation/i18n";
import { Button } from "../../../foundation/ui/Button";
import { friendCommand } from "../../bridge/entryPoints";
import { messagesPageText } from "../messagesPageTexts";
import { messagesPageDate } from "../pageDate";
import { createDeviceTexts, sentStateKey, type TextFriend } from "./deviceTexts";

const FIELD = "tovu-input rounded border border-panel-3 bg-transparent px-2 py-1.5 text-sm";

export function DeviceTextMessages(props: { peerId: string | null }): JSX.Element {
  // eslint-disable-next-line solid/reactivity -- the page remounts this view for another peer
  const texts = createDeviceTexts({ command: friendCommand }, props.peerId);
  const nameOf = (id: string | undefined) => {
    const found: TextFriend | undefined = texts.friends().find((f) => f.userId === id);
    return found?.remark || found?.nickname || id || "";
  };
  const date = (value: unknown) => messagesPageDate(value, currentLanguage());

  return (
    <section class="flex max-w-2xl flex-col gap-4" data-messages-device-texts data-peer={props.peerId ?? ""}>
      <header class="flex items-center gap-2">
        <div class="min-w-0 flex-1">
          <h2 class="text-sm font-semibold">{messagesPageText("textMessages")}</h2>
          <p class="text-xs text-muted">{messagesPageText("textOnlyHint")}</p>
        </div>
        <Button variant="ghost" onClick={() => void texts.sync()} data-sync-messages>
          {messagesPageText("syncMessages")}
        </Button>
      </header>

      <div class="flex flex-col gap-2 rounded-lg p-3 ring-1 ring-panel-3" data-text-composer>
        <div class="flex flex-wrap gap-2">
          <Show when={props.peerId === null} fallback={<span class="self-center text-sm font-medium">{nameOf(props.peerId!)}</span>}>
            <select class={FIELD} aria-label={messagesPageText("chooseFriend")} value={texts.peer() ?? ""} onChange={(event) => texts.choosePeer(event.currentTarget.value || null)} data-text-friend>
              <option value="">{messagesPageText("chooseFriend")}</option>
              <For each={texts.friends()}>{(friend) => <option value={friend.userId}>{nameOf(friend.userId)}</option>}</For>
            </select>
          </Show>
          <Show when={texts.devices()}>
            {(devices) => (
              <Show when={devices().length > 0} fallback={<span class="self-center text-xs text-muted">{messagesPageText("noSharedDevice")}</span>}>
                <select class={FIELD} aria-label={messagesPageText("chooseDevice")} value={texts.device() ?? ""} onChange={(event) => texts.setDevice(event.currentTarget.value || null)} data-text-device>
                  <option value="">{messagesPageText("chooseDevice")}</option>
                  <For each={devices()}>{(device) => <option value={device.deviceId}>{device.name || device.deviceId}</option>}</For>
                </select>
              </Show>
            )}
          </Show>
        </div>
        <Show when={texts.replyTo()}>
          <p class="flex items-center gap-2 text-xs text-muted">
            {messagesPageText("replyToMessage")}
            <button type="button" class="text-accent hover:underline" onClick={() => texts.cancelReply()}>
              {messagesPageText("cancel")}
            </button>
          </p>
        </Show>
        <textarea
          class={`${FIELD} min-h-[64px] resize-y`}
          placeholder={messagesPageText("messageDraft")}
          value={texts.draft()}
          onInput={(event) => texts.setDraft(event.currentTarget.value)}
          data-text-draft
        />
        <div class="flex items-center gap-2">
          <Show when={texts.sendFailed()}>
            <p class="flex-1 text-xs text-danger" role="alert">{messagesPageText("error")}</p>
          </Show>
          <Button variant="primary" class="ml-auto" disabled={!texts.canSend()} onClick={() => void texts.send()} data-send-text>
            {messagesPageText("sendText")}
          </Button>
        </div>
      </div>

      <Show when={texts.syncFailed()}>
        <p class="rounded bg-panel-2 px-3 py-2 text-xs text-muted" role="status" data-text-sync-failed>
          {messagesPageText("messageSyncFailed")}
        </p>
      </Show>

      <div class="flex flex-col gap-2">
        <h3 class="text-xs font-medium text-muted">{messagesPageText("receivedMessages")}</h3>
        <Show when={texts.received().length > 0} fallback={<p class="text-xs text-muted">{messagesPageText("messageEmpty")}</p>}>
          <For each={texts.received()}>
            {(message) => (
              <article class="flex flex-col gap-1 rounded-lg bg-panel px-3 py-2" data-received-text={message.requestId ?? ""}>
                <p class="flex items-center gap-2 text-xs">
                  <span class={message.authenticated === true ? "font-medium" : "text-danger"}>
                    {message.authenticated === true ? nameOf(message.peer) : messagesPageText("messageRejected")}
                  </span>
                  <span class="text-muted">{date(message.createdAt)}</span>
                </p>
                <p class="whitespace-pre-wrap break-words text-sm">{message.text ?? messagesPageText("messageUnavailable")}</p>
                <p class="flex items-center gap-2 text-xs text-muted">
                  {messagesPageText("messageUntrusted")}
                  <Show when={message.authenticated === true && message.requestId}>
                    <button type="button" class="text-accent hover:underline" onClick={() => texts.reply(message)} data-reply-text>
                      {messagesPageText("replyText")}
                    </button>
                  </Show>
                </p>
              </article>
            )}
          </For>
        </Show>
      </div>

      <div class="flex flex-col gap-2">
        <h3 class="text-xs font-medium text-muted">{messagesPageText("sentMessages")}</h3>
        <Show when={texts.sent().length > 0} fallback={<p class="text-xs text-muted">{messagesPageText("messageEmpty")}</p>}>
          <For each={texts.sent()}>
            {(message) => (
              <article class="flex flex-col gap-1 rounded-lg px-3 py-2 ring-1 ring-panel-3" data-sent-text={message.requestId ?? ""} data-state={message.state ?? ""}>
                <p class="flex items-center gap-2 text-xs">
                  <span class="font-medium">{nameOf(message.peer ?? message.to?.split("/")[0])}</span>
                  <span class="text-muted">{date(message.createdAt)}</span>
                  <span class="ml-auto">{messagesPageText(sentStateKey(message.state))}</span>
                </p>
                <p class="whitespace-pre-wrap break-words text-sm">{message.text ?? messagesPageText("messageUnavailable")}</p>
                <Show when={message.lastError}>
                  <p class="text-xs text-warning">{messagesPageText("messageSyncFailed")}</p>
                </Show>
              </article>
            )}
          </For>
        </Show>
      </div>
    </section>
  );
}
