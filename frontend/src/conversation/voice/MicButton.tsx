// The composer's hold-to-talk button: press to record, release to transcribe, and the level meter
// beside it while recording.
import LoaderCircle from "lucide-solid/icons/loader-circle";
import Mic from "lucide-solid/icons/mic";
import Square from "lucide-solid/icons/square";
import { For, Match, onCleanup, Show, Switch, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import type { VoiceInput } from "./voiceInput";

const BAR_FACTORS = [0.55, 0.85, 1, 0.8, 0.5] as const;

/** One bar's height in pixels at a loudness level. */
export function micBarHeight(level: number, factor: number): number {
  return Math.round(Math.max(0.12, Math.min(1, level * factor * 1.6)) * 16);
}

export function MicLevelBars(props: { level: number }): JSX.Element {
  return (
    <span class="inline-flex h-4 items-center gap-[2px]" aria-hidden="true" data-testid="mic-level">
      <For each={BAR_FACTORS}>
        {(factor) => (
          <span
            class="w-[3px] rounded-full bg-accent"
            style={{ height: `${micBarHeight(props.level, factor)}px`, transition: "height 90ms linear" }}
          />
        )}
      </For>
    </span>
  );
}

/** `showLevel` false leaves the level meter to the host (the composer shows it in its settings group). */
export function MicButton(props: { voice: VoiceInput; class?: string; disabled?: boolean; showLevel?: boolean }): JSX.Element {
  // Leaving the composer drops the recording and any transcription still running.
  onCleanup(() => props.voice.cancel());
  const tip = () =>
    translate(
      props.voice.state() === "recording" ? "session.micStopTip" : props.voice.state() === "transcribing" ? "session.micTranscribing" : "session.micTip",
    );
  return (
    <span class="inline-flex items-center gap-1.5">
      <button
        type="button"
        class={`inline-flex h-8 w-8 items-center justify-center rounded-full hover:bg-panel-2 disabled:opacity-50 ${
          props.voice.state() === "recording" ? "text-danger" : "text-muted hover:text-fg"
        } ${props.class ?? ""}`}
        title={tip()}
        aria-label={tip()}
        data-testid="mic-button"
        data-state={props.voice.state()}
        disabled={props.disabled}
        onPointerDown={(event) => {
          if (event.button !== 0) return;
          event.currentTarget.setPointerCapture?.(event.pointerId);
          void props.voice.beginHold();
        }}
        onPointerUp={() => void props.voice.endHold()}
        onPointerCancel={() => props.voice.cancel()}
      >
        <Switch fallback={<Mic size={16} />}>
          <Match when={props.voice.state() === "recording"}>
            <Square size={14} class="animate-pulse fill-current" />
          </Match>
          <Match when={props.voice.state() === "transcribing"}>
            <LoaderCircle size={16} class="animate-spin" />
          </Match>
        </Switch>
      </button>
      <Show when={props.showLevel !== false && props.voice.state() === "recording"}>
        <MicLevelBars level={props.voice.level()} />
      </Show>
    </span>
  );
}
