// A reply's text part: the message's labels on its first text part, the Markdown, and on its last
// text part once the reply ended: the turn's duration, the truncation or abort note, and for the
// session's last reply a footer with copy, read aloud and the narration transcript.
import { createMemo, createSignal, Show, type JSX } from "solid-js";
import Check from "lucide-solid/icons/check";
import Copy from "lucide-solid/icons/copy";
import FileText from "lucide-solid/icons/file-text";
import Square from "lucide-solid/icons/square";
import Volume2 from "lucide-solid/icons/volume-2";
import { currentLanguage } from "../../foundation/i18n";
import { translate } from "../../foundation/i18n/translate";
import { Button, showToast } from "../../foundation/ui";
import { MarkdownView } from "../markdown/MarkdownView";
import { speechSeam } from "../seams/conversationSeams";
import type { SessionMessage } from "../session/records";
import { narrationDigest, type ConversationLine } from "../speech";
import { useCopyFeedback } from "./copyFeedback";
import { formatTurnDuration, validTurnDuration } from "./durations";
import { useTranscriptList } from "./listContext";
import { messageImageHooks } from "./messageImages";
import type { AssistantTextRow } from "./rowTypes";
import { LabelChips } from "./SimpleRows";

/** All text parts of a reply, joined by a blank line. */
export function replyText(message: SessionMessage | undefined): string {
  return (message?.parts ?? []).flatMap((part) => (part.kind === "text" && part.text.trim() !== "" ? [part.text] : [])).join("\n\n");
}

function recentConversation(store: ReturnType<typeof useTranscriptList>["store"]): ConversationLine[] {
  const lines: ConversationLine[] = [];
  for (const entry of store.timeline()) {
    if (entry.type !== "message") continue;
    const message = store.getMessage(entry.id);
    if (!message || (message.role !== "user" && message.role !== "assistant")) continue;
    const text = replyText(message);
    if (text) lines.push({ role: message.role, text });
  }
  return lines.slice(-6);
}

function ReplyFooter(props: { message: SessionMessage }): JSX.Element {
  const { store } = useTranscriptList();
  const { copied, copy } = useCopyFeedback();
  const [digest, setDigest] = createSignal<string | null>(null);
  const speaking = () => speechSeam.get().speakingId() === props.message.id;
  const readAloud = () => {
    void speechSeam.get().toggleSpeech(props.message.id, replyText(props.message), recentConversation(store)).catch((error: unknown) =>
      showToast(error instanceof Error ? error.message : String(error), "error"));
  };
  const narration = async () => {
    if (digest() !== null) return void setDigest(null);
    try {
      setDigest(await narrationDigest(props.message.id, replyText(props.message), recentConversation(store)));
    } catch {
      showToast(translate("session.ttsDigestFailed"), "error");
    }
  };
  const button = "rounded p-1 text-muted hover:bg-panel-2 hover:text-fg";
  return (
    <div class="flex flex-col gap-1">
      <div class="flex items-center gap-0.5" data-reply-footer>
        <button type="button" class={button} aria-label={translate("session.copy")} title={translate(copied() ? "session.copied" : "session.copy")} onClick={() => void copy(replyText(props.message))}>
          <Show when={copied()} fallback={<Copy class="h-3.5 w-3.5" aria-hidden="true" />}><Check class="h-3.5 w-3.5" aria-hidden="true" /></Show>
        </button>
        <button type="button" class={button} aria-label={translate(speaking() ? "session.stopReading" : "session.readAloud")} title={translate(speaking() ? "session.stopReading" : "session.readAloud")} onClick={readAloud}>
          <Show when={speaking()} fallback={<Volume2 class="h-3.5 w-3.5" aria-hidden="true" />}><Square class="h-3.5 w-3.5" aria-hidden="true" /></Show>
        </button>
        <button type="button" class={button} aria-label={translate("session.narration")} title={translate("session.narration")} aria-pressed={digest() !== null} onClick={() => void narration()}>
          <FileText class="h-3.5 w-3.5" aria-hidden="true" />
        </button>
        <TurnDuration message={props.message} />
      </div>
      <Show when={digest()}>
        <div class="whitespace-pre-wrap rounded-md bg-panel-2 px-3 py-2 text-xs text-muted" data-narration>{digest()}</div>
      </Show>
    </div>
  );
}

function TurnDuration(props: { message: SessionMessage }): JSX.Element {
  const duration = () => validTurnDuration(props.message.turnTiming);
  return (
    <Show when={duration() !== null}>
      <span class="ml-1 text-xs text-muted" data-turn-duration>
        {translate("session.turnDuration", { duration: formatTurnDuration(duration()!, currentLanguage()) })}
      </span>
    </Show>
  );
}

export function AssistantTextRowView(props: { row: AssistantTextRow }): JSX.Element {
  const { store } = useTranscriptList();
  const message = createMemo(() => store.useMessage(props.row.messageId), undefined, { equals: false });
  const text = () => {
    const part = message()?.parts.find((p) => p.id === props.row.partId);
    return part?.kind === "text" ? part.text : "";
  };
  const streaming = () => Boolean(message()?.streaming);
  const ended = () => props.row.lastText && !streaming();
  const sendContinue = () => void store.sendPrompt(translate("session.continuePrompt")).catch(() => {});
  return (
    <div class="tovu-assistant-text flex flex-col gap-1.5 text-fg" data-assistant-text={props.row.id}>
      <Show when={props.row.firstText}><LabelChips targetId={props.row.messageId} /></Show>
      <MarkdownView
        source={text()}
        {...messageImageHooks(store, props.row.messageId, props.row.partId)}
        localImage={{ sessionId: store.sessionId, messageId: props.row.messageId, autoGallery: !streaming() }}
      />
      <Show when={ended() && message()}>
        {(current) => (
          <>
            <Show when={current().finishReason === "length"}>
              <div class="flex items-center gap-2 text-xs text-warning" data-truncated>
                <span>{translate("session.truncated")}</span>
                <Button size="sm" variant="ghost" onClick={sendContinue}>{translate("session.continue")}</Button>
              </div>
            </Show>
            <Show when={current().finishReason === "aborted"}>
              <div class="text-xs text-muted" data-aborted>{translate("session.aborted")}</div>
            </Show>
            <Show when={props.row.lastReply} fallback={<TurnDuration message={current()} />}>
              <ReplyFooter message={current()} />
            </Show>
          </>
        )}
      </Show>
    </div>
  );
}
