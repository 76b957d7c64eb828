// The two short tones of the session notifications, over the foundation's attention chime.
import { playAttentionChime } from "../../foundation/engine";

export type NotificationToneKind = "info" | "error";

export function playNotificationTone(kind: NotificationToneKind, signal?: AbortSignal): Promise<void> {
  return playAttentionChime(kind, signal);
}
