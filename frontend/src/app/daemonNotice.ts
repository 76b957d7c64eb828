// Daemon notices ("ext.notice" on the daemon event stream): warnings and errors, provider
// respawns and sign-in links become toasts; other informational notices only reach the console.
import type { DaemonEvent } from "../foundation/daemon/eventStream";
import type { ToastLevel } from "../foundation/ui/toast";

export interface NoticeOutlets {
  toast(text: string, level: ToastLevel): void;
  log(line: string): void;
}

function noticeText(event: DaemonEvent): string {
  const text = event.text ?? event.message;
  return typeof text === "string" ? text : "";
}

export function noticeLevel(level: unknown): ToastLevel {
  return level === "error" || level === "warning" ? level : "info";
}

/** Handles one daemon event; anything but a notice with text is ignored. */
export function routeDaemonNotice(event: DaemonEvent, outlets: NoticeOutlets): void {
  if (event.type !== "ext.notice") return;
  const text = noticeText(event);
  if (!text) return;
  const level = noticeLevel(event.level);
  if (level !== "info" || text === "provider.respawn" || event.kind === "auth.link") outlets.toast(text, level);
  else outlets.log(`[ext-notice] ${text}`);
}
