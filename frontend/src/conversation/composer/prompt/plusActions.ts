// What the "+" menu's entries do in either composer (attachments open the frame's file input,
// autocomplete toggles itself, memory is the home composer's own).
import { sketchpadSeam } from "../../seams";
import { slashQueryAt } from "../slash";
import type { ComposerCore } from "./composerCore";
import type { ComposerNavigate } from "./composerNavigation";
import type { PlusMenuKind } from "./ComposerPlusMenu";

export function runPlusEntry(kind: Exclude<PlusMenuKind, "attach" | "autocomplete" | "memory">, core: ComposerCore, navigate: ComposerNavigate): void {
  switch (kind) {
    case "template":
      // Focus the field; a slash query before the caret opens the popup, else a "/" starts one.
      core.field()?.focus();
      if (slashQueryAt(core.text(), core.caret()) === null) core.insertAtCaret("/");
      core.trackCaret();
      core.openSlash();
      return;
    case "sketchpad":
      try {
        sketchpadSeam.get().open();
      } catch {
        // The sketchpad is not part of this build yet; its seam said so.
      }
      return;
    case "timer":
      return navigate("/timers");
    case "mobile":
      return navigate("/settings/mobile");
  }
}
