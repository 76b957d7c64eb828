// The composer's voice-note button: idle it starts recording; recording it shows the level, the
// time and the cancel and done buttons; while the recording is encoded it says so.
import Mic from "lucide-solid/icons/mic";
import { Match, Switch } from "solid-js";
import { createVoiceNote, elapsedText, VOICE_TEXTS } from "../voiceNote";

export function VoiceNoteButton(props: { enabled: boolean; disabledTitle?: string; add: (file: File) => void; notify: (text: string) => void }) {
  const voice = createVoiceNote({ add: (file) => props.add(file), notify: (text) => props.notify(text) });
  const title = () => (props.enabled ? VOICE_TEXTS.record : (props.disabledTitle ?? VOICE_TEXTS.disabled));
  return (
    <Switch>
      <Match when={voice.phase() === "recording"}>
        <span class="fc-voice" data-phase="recording">
          <span class="fc-voice-level" aria-hidden="true">
            <span style={{ width: `${Math.round(voice.level() * 100)}%` }} />
          </span>
          <span class="fc-voice-time">{elapsedText(voice.elapsed())}</span>
          <button type="button" class="fc-link fc-voice-cancel" title={VOICE_TEXTS.cancel} onClick={() => voice.cancel()}>
            {VOICE_TEXTS.cancel}
          </button>
          <button type="button" class="fc-voice-done" title={VOICE_TEXTS.done} onClick={() => void voice.finish()}>
            {VOICE_TEXTS.doneLabel}
          </button>
        </span>
      </Match>
      <Match when={voice.phase() === "processing"}>
        <span class="fc-voice" data-phase="processing">{VOICE_TEXTS.processing}</span>
      </Match>
      <Match when={true}>
        <button
          type="button"
          class="fc-tool fc-tool-voice"
          title={title()}
          aria-label={title()}
          disabled={!props.enabled || voice.phase() !== "idle"}
          onClick={() => void voice.start()}
        >
          <Mic size={16} />
        </button>
      </Match>
    </Switch>
  );
}
