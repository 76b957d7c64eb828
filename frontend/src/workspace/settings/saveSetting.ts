// Writing one engine setting from a settings control: a failed write leaves the store as the
// engine has it and says so in an error toast, instead of showing a change that was not kept.
import { translate } from "../../foundation/i18n/translate";
import { putSetting } from "../../foundation/settings/store";
import { showToast } from "../../foundation/ui/toast";

/** `onRefused` runs before the toast, so a control it puts back (the language) is what the toast speaks. */
export async function saveSetting(path: string, value: unknown, onRefused?: () => void): Promise<boolean> {
  try {
    await putSetting(path, value, { strict: true });
    return true;
  } catch (error) {
    onRefused?.();
    showToast(translate("settings.saveFailed", { error: error instanceof Error ? error.message : String(error) }), "error");
    return false;
  }
}
