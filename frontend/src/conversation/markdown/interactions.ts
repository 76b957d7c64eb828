// One handler for everything clickable in a rendered reply: links of every kind (click, middle
// click, Enter), context menus, and long presses on touch screens.
import { translate } from "../../foundation/i18n/translate";
import { showToast } from "../../foundation/ui/toast";
import { createLongPress } from "../interaction/longPress";
import { appActionsSeam, appCatalogueSeam } from "../seams/appSeams";
import { linkOpenerSeam } from "../seams/conversationSeams";
import { absoluteLinkPath, anchorAction, type AnchorAction } from "./linkTargets";

export interface InteractionOptions {
  resolvePath?: (path: string) => string;
}

const PRESS_CLASS = "tovu-pressed";

function pressFeedback(anchor: Element): void {
  anchor.classList.remove(PRESS_CLASS);
  void (anchor as HTMLElement).offsetWidth;
  anchor.classList.add(PRESS_CLASS);
  setTimeout(() => anchor.classList.remove(PRESS_CLASS), 180);
}

/** Opens a web link through the link opener, telling the user when it went elsewhere or failed. */
export async function openHttp(url: string): Promise<void> {
  showToast(translate("session.openingLink"));
  const outcome = await linkOpenerSeam.get().openUrl(url);
  if (outcome === "failed") showToast(`${translate("session.openPathFailed")}：${url}`, "warning");
  else if (outcome === "system") showToast(translate("session.openSystemFallback"), "warning");
}

async function activate(action: AnchorAction, options: InteractionOptions): Promise<void> {
  const opener = linkOpenerSeam.get();
  switch (action.kind) {
    case "app":
      try {
        await appCatalogueSeam.get().openAppLink(action.link);
      } catch (error) {
        showToast(error instanceof Error ? error.message : String(error), "error");
      }
      return;
    case "path": {
      const path = absoluteLinkPath(action.path, options.resolvePath);
      showToast(action.line ? translate("session.openingFileLine", { line: action.line }) : translate("session.openingFile"));
      await opener.openPathWithFeedback(path, action.line);
      return;
    }
    case "anchor":
      document.getElementById(action.id)?.scrollIntoView({ behavior: "smooth" });
      return;
    case "http":
      return openHttp(action.url);
    case "mailto": {
      const outcome = await opener.openMailto(action.address);
      if (outcome === "failed") showToast(`${translate("session.openPathFailed")}：${action.address}`, "warning");
      return;
    }
    case "blocked":
      showToast(translate("session.linkBlocked", { scheme: action.scheme }), "warning");
      return;
    default:
      return;
  }
}

function openMenu(anchor: Element, x: number, y: number, options: InteractionOptions): boolean {
  const action = anchorAction(anchor);
  if (action.kind === "app") {
    appActionsSeam.get().showAppActions(action.appId, x, y, anchor.getAttribute("data-zuvi-link") ?? undefined);
    return true;
  }
  if (action.kind === "path" && anchor.hasAttribute("data-tovu-path")) {
    linkOpenerSeam.get().showFileLinkMenu(absoluteLinkPath(action.path, options.resolvePath), x, y, action.line);
    return true;
  }
  return false;
}

/** Attaches the handler to a rendered view's root; returns the function that detaches it. */
export function attachInteractions(root: HTMLElement, options: InteractionOptions): () => void {
  const press = createLongPress();
  const anchorOf = (event: Event): HTMLAnchorElement | null => {
    const anchor = (event.target as Element | null)?.closest?.("a");
    return anchor && root.contains(anchor) ? anchor : null;
  };

  const onClick = (event: MouseEvent) => {
    if (press.takeSwallowedClick()) {
      event.preventDefault();
      event.stopPropagation();
      return;
    }
    const anchor = anchorOf(event);
    if (!anchor) return;
    const handled = event.defaultPrevented;
    // Nothing a reply links to is left to the browser: web links would open inside the app
    // window, other schemes would go to the system's launcher.
    event.preventDefault();
    if (handled || event.button !== 0) return;
    pressFeedback(anchor);
    void activate(anchorAction(anchor), options);
  };
  // Middle clicks would open a link in a new window of the app itself.
  const onAuxClick = (event: MouseEvent) => {
    if (anchorOf(event)) event.preventDefault();
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== "Enter") return;
    const anchor = anchorOf(event);
    if (!anchor) return;
    event.preventDefault();
    pressFeedback(anchor);
    void activate(anchorAction(anchor), options);
  };
  const onContextMenu = (event: MouseEvent) => {
    const anchor = anchorOf(event);
    if (anchor && openMenu(anchor, event.clientX, event.clientY, options)) event.preventDefault();
  };
  const onPointerDown = (event: PointerEvent) => {
    const anchor = anchorOf(event);
    if (!anchor) return press.cancel();
    press.down(event, (x, y) => openMenu(anchor, x, y, options));
  };
  const onPointerMove = (event: PointerEvent) => press.move(event);
  const onPointerEnd = () => press.cancel();

  const listeners: Array<[string, EventListener]> = [
    ["click", onClick as EventListener],
    ["auxclick", onAuxClick as EventListener],
    ["keydown", onKeyDown as EventListener],
    ["contextmenu", onContextMenu as EventListener],
    ["pointerdown", onPointerDown as EventListener],
    ["pointermove", onPointerMove as EventListener],
    ["pointerup", onPointerEnd],
    ["pointercancel", onPointerEnd],
  ];
  for (const [name, listener] of listeners) root.addEventListener(name, listener);
  return () => {
    press.dispose();
    for (const [name, listener] of listeners) root.removeEventListener(name, listener);
  };
}
