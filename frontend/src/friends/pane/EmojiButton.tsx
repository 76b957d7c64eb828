// The composer's emoji button: six emoji, the chosen one added at the end of the draft.
import { createSignal, For, Show } from "solid-js";
import { currentLanguage } from "../../foundation/i18n";
import { friendText } from "../texts";
import { dismissOnOutsideOrEscape } from "./dismiss";

export const COMPOSER_EMOJI = ["🙂", "👍", "😊", "🎉", "🙏", "❤️"] as const;

export function EmojiButton(props: { disabled: boolean; onPick: (emoji: string) => void }) {
  const [open, setOpen] = createSignal(false);
  let root: HTMLSpanElement | undefined;
  dismissOnOutsideOrEscape(() => root, open, () => setOpen(false));
  const label = () => friendText(currentLanguage(), "emoji");
  return (
    <span class="fc-emoji" ref={root}>
      <button type="button" class="fc-icon-button" title={label()} aria-label={label()} aria-expanded={open()} disabled={props.disabled} onClick={() => setOpen((v) => !v)}>
        🙂
      </button>
      <Show when={open()}>
        <span class="fc-emoji-panel" role="menu">
          <For each={COMPOSER_EMOJI}>
            {(emoji) => (
              <button
                type="button"
                role="menuitem"
                class="fc-emoji-choice"
                onClick={() => {
                  props.onPick(emoji);
                  setOpen(false);
                }}
              >
                {emoji}
              </button>
            )}
          </For>
        </span>
      </Show>
    </span>
  );
}
