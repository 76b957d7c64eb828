// The composers' toasts for attachment failures: the queue reports codes, the user reads sentences.
import { AttachmentError } from "../../../foundation/attachments";
import { translate } from "../../../foundation/i18n";
import { showToast } from "../../../foundation/ui/toast";

export function toastAttachmentError(error: unknown, file?: File): void {
  const code = error instanceof AttachmentError ? error.code : null;
  if (code === "attachment.cancelled") return;
  const name = file?.name ? `：${file.name}` : "";
  if (code === "attachment.full") showToast(translate("home.attachFull") + name, "warning");
  else if (code === "attachment.too_large") showToast(translate("home.attachFileTooLarge") + name, "warning");
  else showToast(translate("home.attachFailed") + name, "error");
}
