import { DESKTOP_COMMANDS, invokeDesktop } from "./commands";
import { describeError, recordDiagnosticEvent } from "./diagnostics";

export interface DesktopNotification {
  title: string;
  subtitle?: string | null;
  body: string;
  sessionId?: string | null;
  state?: string | null;
  tag?: string | null;
  onClick?: () => void;
}

function scopeClosed(): Error {
  return new Error("event_scope_closed");
}

/** Shows a notification through the shell, else the web facility; false when neither can. */
export async function sendDesktopNotification(note: DesktopNotification, signal?: AbortSignal): Promise<boolean> {
  if (signal?.aborted) throw scopeClosed();
  const { title, subtitle, body, sessionId, state, tag } = note;
  const pending = invokeDesktop(DESKTOP_COMMANDS.desktopNotify, { title, subtitle, body, sessionId, state, tag });
  if (pending) {
    try {
      await pending;
      return true;
    } catch (error) {
      recordDiagnosticEvent(describeError(error, "desktop_notify failed"));
      throw error;
    }
  }
  if (typeof Notification === "undefined") return false;
  if (Notification.permission === "default") {
    await Notification.requestPermission();
    if (signal?.aborted) throw scopeClosed();
  }
  if (Notification.permission !== "granted") return false;
  const text = subtitle && subtitle !== body ? `${subtitle}\n${body}` : body;
  const shown = new Notification(title, { body: text, ...(tag ? { tag } : {}) });
  shown.onclick = () => note.onClick?.();
  return true;
}
