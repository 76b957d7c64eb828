import { copyTextInShell } from "./wrappers";

export type CopyRoute = "native" | "async" | "exec" | null;

/** Copies text by the best route available and reports which one worked. */
export async function copyText(text: string): Promise<CopyRoute> {
  if (await copyTextInShell(text)) return "native";
  const clipboard = typeof navigator !== "undefined" ? navigator.clipboard : undefined;
  if (clipboard && typeof clipboard.writeText === "function") {
    try {
      await clipboard.writeText(text);
      return "async";
    } catch {
      // fall through to the legacy route
    }
  }
  return copyWithTextArea(text);
}

function copyWithTextArea(text: string): CopyRoute {
  if (typeof document === "undefined" || !document.body) return null;
  const focused = document.activeElement as HTMLElement | null;
  const area = document.createElement("textarea");
  area.value = text;
  area.readOnly = true;
  area.setAttribute("aria-hidden", "true");
  Object.assign(area.style, {
    position: "fixed",
    top: "0",
    left: "0",
    width: "1px",
    height: "1px",
    padding: "0",
    border: "none",
    opacity: "0",
    pointerEvents: "none",
  });
  document.body.appendChild(area);
  try {
    area.focus();
    area.select();
    area.setSelectionRange(0, text.length);
    return document.execCommand("copy") ? "exec" : null;
  } catch {
    return null;
  } finally {
    area.remove();
    try {
      focused?.focus?.({ preventScroll: true });
    } catch {
      // the element may be gone
    }
  }
}
