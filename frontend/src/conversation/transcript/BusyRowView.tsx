// The busy row at the end of the transcript: a spinner, what the agent is doing, the elapsed time,
// a ticker over the thinking text and the turn's token use.
import { createMemo, Show, type JSX } from "solid-js";
import LoaderCircle from "lucide-solid/icons/loader-circle";
import { translate } from "../../foundation/i18n/translate";
import { busyLabel, nextTickerEnd, tickerText } from "./busyLabel";
import { formatElapsed, formatTokens } from "./durations";
import { useTranscriptList } from "./listContext";
import { useNow } from "./useNow";

const num = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

export function BusyRowView(): JSX.Element {
  const { store } = useTranscriptList();
  const activity = () => store.currentActivity();
  const label = () =>
    busyLabel({
      sending: store.sending(),
      busy: store.busy(),
      pendingInteraction: store.pendingInteraction(),
      retryBanner: store.retryBanner(),
      compacting: store.compacting(),
      activityIntent: store.activityIntent(),
      activity: activity(),
    });
  const since = () => store.busySince() ?? store.sendingSince() ?? store.pendingUserSince();
  const now = useNow(() => since() !== null, 1000);
  const thinkingText = () => {
    const current = activity();
    if (current.kind !== "thinking") return null;
    const part = store.useMessage(current.messageId)?.parts.find((p) => p.id === current.partId);
    return part?.kind === "thinking" ? part.text : null;
  };
  let tickerEnd = 0;
  let tickerPart = "";
  const ticker = createMemo(() => {
    const current = activity();
    const text = thinkingText();
    if (text === null || current.kind !== "thinking") return "";
    if (tickerPart !== current.partId) {
      tickerPart = current.partId;
      tickerEnd = 0;
    }
    tickerEnd = nextTickerEnd(text, tickerEnd);
    return tickerText(text, tickerEnd);
  });
  const tokens = () => {
    const usage = store.currentTurnUsage();
    const turnStart = store.busySince() ?? 0;
    let total = num(usage?.inputTokens) + num(usage?.outputTokens) + num(usage?.cacheWriteTokens);
    for (const subagent of store.subagentList()) {
      const started = num(subagent.startedAt);
      if (turnStart === 0 || started >= turnStart) total += num(subagent.tokens);
    }
    return total;
  };
  return (
    <div class="tovu-busy-row flex min-w-0 items-center gap-2 px-1 py-1 text-sm text-muted" data-busy-row>
      <LoaderCircle class="h-3.5 w-3.5 shrink-0 animate-spin text-accent" aria-hidden="true" />
      <span class="shrink-0 text-fg" data-busy-label>{label()}</span>
      <Show when={since() !== null}>
        <span class="shrink-0 text-xs" data-elapsed>{translate("session.tail.elapsed")} {formatElapsed(now() - since()!)}</span>
      </Show>
      <Show when={ticker()}><span class="min-w-0 truncate text-xs opacity-80" data-ticker>{ticker()}</span></Show>
      <Show when={tokens() > 0}>
        <span class="ml-auto shrink-0 text-xs" data-token-use>{translate("session.tail.tokenConsumption")} {formatTokens(tokens())}</span>
      </Show>
    </div>
  );
}
