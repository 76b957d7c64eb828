// The one origin anything is posted to in an app's frame, and the one a frame's messages must
// come from: the origin of the frame's address, else the daemon's. Never "*": the frame's
// messages carry credentials, so without a known origin nothing is posted.
import { daemonBaseUrl } from "../../foundation/bridge";

function originOf(address: string): string | null {
  try {
    const origin = new URL(address).origin;
    return origin && origin !== "null" ? origin : null;
  } catch {
    return null;
  }
}

export function frameTargetOrigin(frame: Pick<HTMLIFrameElement, "src">): string | null {
  return originOf(frame.src) ?? originOf(daemonBaseUrl());
}

/** Posts to the frame's window on its target origin; answers whether it was posted. */
export function postToFrame(frame: HTMLIFrameElement, message: unknown): boolean {
  const origin = frameTargetOrigin(frame);
  const target = frame.contentWindow;
  if (!origin || !target) return false;
  target.postMessage(message, origin);
  return true;
}

/** Whether a window message came from the frame's own window on its target origin. */
export function isFromFrame(frame: HTMLIFrameElement, event: MessageEvent): boolean {
  const origin = frameTargetOrigin(frame);
  return origin !== null && event.source === frame.contentWindow && event.origin === origin;
}
