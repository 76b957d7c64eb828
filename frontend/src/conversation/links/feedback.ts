// Opening a file from a click, with a toast when it did not open where the user expected.
import { translate } from "../../foundation/i18n/translate";
import { showToast } from "../../foundation/ui/toast";
import { splitLineSuffix } from "./linkKinds";
import { openPath, type OpenOutcome } from "./openers";

export async function openPathWithFeedback(path: string, line?: number): Promise<OpenOutcome> {
  const outcome = await openPath(path, line);
  const shown = splitLineSuffix(path.trim()).path;
  switch (outcome) {
    case "missing":
      showToast(translate("session.fileNotFound", { path: shown }), "warning");
      break;
    case "failed":
      showToast(`${translate("session.openPathFailed")}：${shown}`, "warning");
      break;
    case "system":
      showToast(translate("session.openSystemFallback"), "warning");
      break;
    default: // opened in the app, or the user declined to run it
      break;
  }
  return outcome;
}
