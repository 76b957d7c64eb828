// The plain composer of the open thread: Enter sends (not while an input method is composing),
// Shift+Enter breaks the line; a reply quote can be dropped; when the thread cannot be written to
// it says why instead. Files come through the file, media and voice buttons, paste and drop.
import { Show } from "solid-js";
import { currentLanguage } from "../../foundation/i18n";
import { showToast } from "../../foundation/ui/toast";
import { ComposerFileButtons, ComposerFileList } from "../files";
import { friendText, type FriendTextKey } from "../texts";
import type { FriendsController } from "../workspace/friendsController";
import { ContextRing } from "./ContextRing";
import { EmojiButton } from "./EmojiButton";
import { ExecutionPicker } from "./ExecutionPicker";

export function FriendComposer(props: { controller: FriendsController }) {
  const c = props.controller;
  const t = (key: FriendTextKey) => friendText(currentLanguage(), key);
  const quoted = () => (c.state.selected ? c.state.replyRequests[c.state.selected] : undefined);

  const files = c.fileCompose;
  const hasContent = () => c.draft().trim() !== "" || files.chosen().length > 0;
  const takeFiles = (list: FileList | null | undefined, event: Event) => {
    const picked = [...(list ?? [])];
    if (!picked.length) return;
    event.preventDefault();
    files.add(picked);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== "Enter" || event.shiftKey || event.isComposing || event.keyCode === 229) return;
    event.preventDefault();
    void c.send();
  };

  return (
    <div
      class="fc-composer"
      onDragOver={(event) => {
        if (event.dataTransfer?.types.includes("Files")) event.preventDefault();
      }}
      onDrop={(event) => takeFiles(event.dataTransfer?.files, event)}
    >
      <Show when={c.sendBlocker()}>{(key) => <p class="fc-blocked">{t(key())}</p>}</Show>
      <Show when={quoted()}>
        <p class="fc-quote">
          <span>{t("replyMessage")}</span>
          <button type="button" class="fc-link" aria-label={t("close")} onClick={() => c.clearReply()}>
            ×
          </button>
        </p>
      </Show>
      <ComposerFileList files={files} />
      <Show when={c.execution.active()}>
        <div class="fc-composer-tools">
          <ExecutionPicker controller={c} />
          <ContextRing usage={c.execution.contextUsage()} />
        </div>
      </Show>
      <div class="fc-composer-row">
        <EmojiButton disabled={!c.canSend()} onPick={(emoji) => c.writeDraft(c.draft() + emoji)} />
        <ComposerFileButtons files={files} disabled={!c.canSend()} notify={(text) => showToast(text, "error")} />
        <textarea
          class="fc-input"
          rows={2}
          value={c.draft()}
          disabled={!c.canSend()}
          placeholder={friendText(currentLanguage(), "placeholder", { name: c.currentTitle() })}
          onInput={(event) => c.writeDraft(event.currentTarget.value)}
          onKeyDown={onKeyDown}
          onPaste={(event) => takeFiles(event.clipboardData?.files, event)}
        />
        <button type="button" class="fc-send" disabled={!c.canSend() || !hasContent() || !files.ready()} onClick={() => void c.send()}>
          {t("send")}
        </button>
      </div>
    </div>
  );
}
