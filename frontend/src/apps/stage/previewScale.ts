// The phone preview's geometry: a 390 × 844 phone with a 36 px status bar, scaled down (never up)
// to fit its container.
import { showFrameAt, windowRect } from "../frames/frameDock";

export const PHONE_WIDTH = 390;
export const PHONE_HEIGHT = 844;
export const STATUS_BAR_HEIGHT = 36;
export const SCREEN_HEIGHT = PHONE_HEIGHT - STATUS_BAR_HEIGHT;
export const SCREEN_CORNER_RADIUS = 34;

export function previewScale(containerWidth: number, containerHeight: number): number {
  const scale = Math.min(1, containerWidth / PHONE_WIDTH, containerHeight / PHONE_HEIGHT);
  return Number.isFinite(scale) && scale > 0 ? scale : 1;
}

/** Places a preview frame over the phone's screen: full phone size, scaled to the screen's width. */
export function placeOnPhoneScreen(frame: HTMLIFrameElement, screen: Element): void {
  const rect = windowRect(screen);
  const scale = rect.width > 0 ? rect.width / PHONE_WIDTH : 1;
  showFrameAt(frame, { left: rect.left, top: rect.top, width: PHONE_WIDTH, height: SCREEN_HEIGHT }, {
    transform: `scale(${scale})`,
    transformOrigin: "top left",
    borderBottomLeftRadius: `${SCREEN_CORNER_RADIUS}px`,
    borderBottomRightRadius: `${SCREEN_CORNER_RADIUS}px`,
  });
}
