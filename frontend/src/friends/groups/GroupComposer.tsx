// The open group's composer: the text with the mention picker (arrows move, Enter or Tab picks,
// Escape closes), the chosen files, Enter to send (Shift+Enter and text composition excepted),
// pasted files, which get a name when they come without one, and voice notes (sent on their own
// when nothing is typed).
import { createMemo, createSignal, For, Show } from "solid-js";
import { VoiceNoteButton } from "../files/view/VoiceNoteButton";
import type { FriendGroups } from "./friendGroups";
import { memberTypeLabel } from "./groupTexts";
import { mentionChoices, mentionQuery, type MentionChoice } from "./mentions";

/** A pasted file's name when it has none: "pasted-" + time + "-" + index + "." + subtype or "bin". */
export function pastedFileName(file: { name: string; type: string }, index: number, now = Date.now()): string {
  if (file.name) return file.name;
  const [kind, subtype] = file.type.split("/");
  const extension = (kind === "image" || kind === "video") && subtype ? subtype : "bin";
  return `pasted-${now}-${index}.${extension}`;
}

export function GroupComposer(props: { groups: FriendGroups; onSent: () => void }) {
  const g = props.groups;
  let input: HTMLTextAreaElement | undefined;
  const [caret, setCaret] = createSignal(0);
  const [active, setActive] = createSignal(0);
  const [closed, setClosed] = createSignal(false);
  const query = createMemo(() => mentionQuery(g.draft().slice(0, caret())));
  const choices = createMemo<MentionChoice[]>(() => {
    const q = query();
    return q === null || closed() ? [] : mentionChoices(q, g.detail()?.members ?? [], g.account());
  });

  const pick = (choice: MentionChoice) => {
    const next = g.insertMention(caret(), choice);
    setCaret(next);
    queueMicrotask(() => input?.setSelectionRange(next, next));
    input?.focus();
  };
  const send = async () => {
    if (await g.sendMessage()) props.onSent();
  };

  return (
    <div class="fc-composer fc-group-composer">
      <Show when={g.files.chosen().length > 0}>
        <ul class="fc-group-chosen">
          <For each={g.files.chosen()}>
            {(file) => (
              <li class="fc-group-file">
                <span class="truncate">{file.name}</span>
                <button type="button" class="text-muted" aria-label="移除" onClick={() => g.files.remove(file.key)}>×</button>
              </li>
            )}
          </For>
        </ul>
      </Show>
      <Show when={g.files.error()}>{(text) => <p class="fc-group-file-error text-xs text-danger">{text()}</p>}</Show>
      <Show when={choices().length > 0}>
        <ul class="fc-group-picker" role="listbox" aria-label="@">
          <For each={choices()}>
            {(choice, index) => (
              <li
                role="option"
                aria-selected={index() === active()}
                class="fc-group-choice"
                onMouseDown={(event) => (event.preventDefault(), pick(choice))}
              >
                {choice.kind === "all" ? "所有人 (All)" : `${choice.member.displayName} · ${memberTypeLabel(choice.member.memberType)}`}
              </li>
            )}
          </For>
        </ul>
      </Show>
      <div class="fc-composer-row">
        <button type="button" class="fc-group-attach rounded px-2 py-1 text-sm hover:bg-hover" aria-label="文件" onClick={() => void g.files.pick()}>📎</button>
        <VoiceNoteButton enabled={g.files.allowed() && !g.sending()} add={g.addVoiceNote} notify={g.showNotice} />
        <textarea
          ref={input}
          class="fc-input fc-group-input"
          rows={2}
          value={g.draft()}
          onInput={(event) => {
            g.setDraft(event.currentTarget.value);
            setCaret(event.currentTarget.selectionStart);
            setClosed(false);
            setActive(0);
          }}
          onClick={(event) => setCaret(event.currentTarget.selectionStart)}
          onKeyUp={(event) => {
            if (!["ArrowUp", "ArrowDown"].includes(event.key) || choices().length === 0) setCaret(event.currentTarget.selectionStart);
          }}
          onPaste={(event) => {
            const pasted = [...(event.clipboardData?.files ?? [])];
            if (pasted.length === 0) return;
            event.preventDefault();
            const now = Date.now();
            g.files.add(pasted.map((file, index) => (file.name ? file : new File([file], pastedFileName(file, index, now), { type: file.type }))));
          }}
          onKeyDown={(event) => {
            const list = choices();
            if (list.length > 0) {
              if (event.key === "ArrowDown" || event.key === "ArrowUp") {
                event.preventDefault();
                setActive((index) => (index + (event.key === "ArrowDown" ? 1 : list.length - 1)) % list.length);
                return;
              }
              if (event.key === "Enter" || event.key === "Tab") {
                event.preventDefault();
                pick(list[Math.min(active(), list.length - 1)]!);
                return;
              }
              if (event.key === "Escape") {
                event.preventDefault();
                setClosed(true);
                return;
              }
            }
            if (event.key === "Enter" && !event.shiftKey && !event.isComposing) {
              event.preventDefault();
              void send();
            }
          }}
        />
        <button type="button" class="fc-send" disabled={g.sending()} onClick={() => void send()}>发送</button>
      </div>
    </div>
  );
}
