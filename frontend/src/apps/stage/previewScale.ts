// The phone preview's geometry: a 390 × 844 phone with a 36 px status bar, scaled down (never up)
// to fit its container.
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
  const rect = screen.getBoundingClientRect();
  const scale = rect.width > 0 ? rect.width / PHONE_WIDTH : 1;
  Object.assign(frame.style, {
    position: "fixed",
    left: `${Math.max(0, rect.left)}px`,
    top: `${Math.max(0, rect.top)}px`,
    width: `${PHONE_WIDTH}px`,
    height: `${SCREEN_HEIGHT}px`,
    transform: `scale(${scale})`,
    transformOrigin: "top left",
    borderBottomLeftRadius: `${SCREEN_CORNER_RADIUS}px`,
    borderBottomRightRadius: `${SCREEN_CORNER_RADIUS}px`,
    opacity: "1",
    pointerEvents: "auto",
    zIndex: "1",
    visibility: "visible",
  });
  frame.dataset.dockW = String(PHONE_WIDTH);
  frame.dataset.dockH = String(SCREEN_HEIGHT);
  frame.removeAttribute("aria-hidden");
}
