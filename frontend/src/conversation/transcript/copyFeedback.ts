// Copies text and shows the outcome: a short "copied" state on success, a warning on failure.
import { createSignal, onCleanup, type Accessor } from "solid-js";
import { copyText } from "../../foundation/bridge";
import { translate } from "../../foundation/i18n/translate";
import { showToast } from "../../foundation/ui";

export const COPIED_MS = 1500;

export function useCopyFeedback(): { copied: Accessor<boolean>; copy(text: string): Promise<void> } {
  const [copied, setCopied] = createSignal(false);
  let timer: ReturnType<typeof setTimeout> | undefined;
  onCleanup(() => clearTimeout(timer));
  return {
    copied,
    async copy(text) {
      const route = await copyText(text).catch(() => null);
      if (!route) return void showToast(translate("common.copyFailed"), "warning");
      setCopied(true);
      clearTimeout(timer);
      timer = setTimeout(() => setCopied(false), COPIED_MS);
    },
  };
}
