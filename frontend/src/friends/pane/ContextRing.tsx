// The context-usage ring of a device thread's composer: the estimated share of a model's window
// the visible thread takes, amber from 70 %, with the numbers in a popover on hover or focus.
import { createSignal, Show } from "solid-js";
import { currentLanguage } from "../../foundation/i18n";
import { CONTEXT_WARNING_COLOUR, CONTEXT_WARNING_PERCENT, compactCount, type ContextUsage } from "../sessions/contextUsage";
import { friendText } from "../texts";
import { executionTexts, partText } from "../texts/partTexts";

const RADIUS = 8;
const CIRCUMFERENCE = 2 * Math.PI * RADIUS;

export function ContextRing(props: { usage: ContextUsage }) {
  const e = (key: keyof typeof executionTexts) => partText(executionTexts, currentLanguage(), key);
  const [open, setOpen] = createSignal(false);
  const warn = () => props.usage.percent >= CONTEXT_WARNING_PERCENT;
  const title = () => `${friendText(currentLanguage(), "contextUsageLabel")} · ${props.usage.percent}%`;
  return (
    <span class="fc-context" onMouseEnter={() => setOpen(true)} onMouseLeave={() => setOpen(false)}>
      <button
        type="button"
        class="fc-context-ring"
        title={title()}
        aria-label={title()}
        data-percent={props.usage.percent}
        data-warning={warn() ? "" : undefined}
        onFocus={() => setOpen(true)}
        onBlur={() => setOpen(false)}
      >
        <svg viewBox="0 0 20 20" width="20" height="20" aria-hidden="true">
          <circle cx="10" cy="10" r={RADIUS} fill="none" stroke="var(--ma-panel-3)" stroke-width="2.5" />
          <circle
            cx="10"
            cy="10"
            r={RADIUS}
            fill="none"
            stroke={warn() ? CONTEXT_WARNING_COLOUR : "var(--ma-accent)"}
            stroke-width="2.5"
            stroke-dasharray={`${(props.usage.percent / 100) * CIRCUMFERENCE} ${CIRCUMFERENCE}`}
            transform="rotate(-90 10 10)"
          />
        </svg>
      </button>
      <Show when={open()}>
        <span class="fc-context-popover" role="tooltip">
          <span>
            {e("estTokens")}: {compactCount(props.usage.tokens)} / {compactCount(props.usage.limit)}
          </span>
          <span>
            {e("messages")}: {props.usage.messages}
          </span>
          <span>
            {e("chars")}: {compactCount(props.usage.chars)}
          </span>
        </span>
      </Show>
    </span>
  );
}
