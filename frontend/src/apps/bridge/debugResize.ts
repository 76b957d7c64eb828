// "zuvi:debug:resize", a developer aid: shows an app's frame at a chosen size (200 to 4,000 px a
// side, outlined and centred) to test its layout, or hands the frame back to its dock.
import { isObject } from "../api/request";

export const DEBUG_SIZE_MIN = 200;
export const DEBUG_SIZE_MAX = 4_000;
const OWN_STYLES = ["width", "height", "min-height", "max-height", "flex", "margin", "border", "display"] as const;

const side = (value: unknown) => Math.min(DEBUG_SIZE_MAX, Math.max(DEBUG_SIZE_MIN, typeof value === "number" && !Number.isNaN(value) ? value : 0));

export function applyDebugResize(frame: HTMLIFrameElement, data: unknown, host: Window = window): void {
  if (!isObject(data)) return;
  if (data.reset === true) {
    for (const name of OWN_STYLES) frame.style.removeProperty(name);
    // The dock's own size went with the styles: a resize makes it place the frame again.
    host.dispatchEvent(new Event("resize"));
    return;
  }
  const width = side(data.width);
  const height = side(data.height);
  const styles: Record<(typeof OWN_STYLES)[number], string> = {
    width: `${width}px`,
    height: `${height}px`,
    "min-height": "0",
    "max-height": `${height}px`,
    flex: "0 0 auto",
    margin: "12px auto",
    border: "1px dashed var(--zuvi-border, #666)",
    display: "block",
  };
  for (const name of OWN_STYLES) frame.style.setProperty(name, styles[name], "important");
}
