// Opening a folder a settings section shows (a data or log directory) with the system's handler.
import { openUrlWithFallback } from "../../foundation/bridge";
import { translate } from "../../foundation/i18n/translate";
import { showToast } from "../../foundation/ui";

/** True when the folder opened; otherwise a warning toast names the path. */
export async function openFolder(path: string): Promise<boolean> {
  const target = path.trim();
  const outcome = target ? await openUrlWithFallback(target, { kind: "path" }) : "failed";
  if (outcome !== "failed") return true;
  showToast(`${translate("session.openDirFailed")}：${target}`, "warning");
  return false;
}
