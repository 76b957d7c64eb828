// Voice input for a composer: transcribed pieces and microphone help go in at the caret; errors
// become toasts. Recording is cancelled when the composer goes (the microphone button does it).
import { onCleanup } from "solid-js";
import { detectPlatform } from "../../../foundation/chrome/platform";
import { translate } from "../../../foundation/i18n";
import { showToast } from "../../../foundation/ui/toast";
import { MicErrorHandler, VoiceInput } from "../../voice";

export function createComposerVoice(insertAtCaret: (text: string) => void): VoiceInput {
  const errors = new MicErrorHandler({
    translate,
    notify: (message) => showToast(message, "error"),
    appendHelp: (help) => insertAtCaret(help),
    platform: detectPlatform(),
  });
  onCleanup(() => errors.dispose());
  return new VoiceInput({ onText: insertAtCaret, onError: (error) => void errors.handle(error) });
}
