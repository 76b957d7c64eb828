// The hover shortcut: Backquote over the agent pane opens or closes the app pane, over the app
// pane it makes the app fill the window or restores the split. App frames (other origins, own
// documents) get the key themselves and ask for the toggle through window messages.

/** A key binding of the workspace's shortcut table, as app frames get it. */
export interface ShortcutChord {
  id: string;
  key: string;
  meta: boolean;
  ctrl: boolean;
  shift: boolean;
  alt: boolean;
}

export const PANE_SHORTCUT_MESSAGE = "zuvi.pane.shortcut";
const AGENT_PANE = ".zuvi-agent-split-left";
const APP_PANE = ".zuvi-agent-split-right";
const APP_FRAMES = "#zuvi-plugin-iframe-keepalive-root iframe[data-plugin-id]";
const EDITABLE = new Set(["INPUT", "TEXTAREA", "SELECT"]);

export interface PaneShortcutActions {
  toggleAppPane(): void;
  toggleFill(): void;
  /** False while the agent pane is shown alone or the divider is being dragged. */
  enabled(): boolean;
  chords(): ShortcutChord[];
}

const noModifier = (event: KeyboardEvent) => !event.ctrlKey && !event.metaKey && !event.altKey && !event.shiftKey;

function insideEditable(event: Event): boolean {
  return event.composedPath().some((node) => {
    if (!(node instanceof HTMLElement)) return false;
    return node.isContentEditable || EDITABLE.has(node.tagName) || node.getAttribute("role") === "textbox";
  });
}

function usableKey(event: KeyboardEvent): boolean {
  return noModifier(event) && !event.repeat && !event.isComposing && event.keyCode !== 229 && !event.defaultPrevented && !insideEditable(event);
}

export const isPaneShortcutKey = (event: KeyboardEvent): boolean =>
  event.code === "Backquote" || (event.key === "`" && !event.code);

export function isVisible(element: Element | null): element is HTMLElement {
  if (!(element instanceof HTMLElement) || !element.isConnected || element.getClientRects().length === 0) return false;
  const style = getComputedStyle(element);
  return style.visibility !== "hidden" && style.display !== "none";
}

const hovered = (element: Element) => element.matches(":hover");

/** The origin a frame's messages must come from and ours go to, or null when it cannot be known. */
export function frameOrigin(frame: HTMLIFrameElement): string | null {
  try {
    const origin = new URL(frame.src, frame.ownerDocument.baseURI).origin;
    return origin && origin !== "null" ? origin : null;
  } catch {
    return null;
  }
}

export function startPaneShortcut(doc: Document, actions: PaneShortcutActions): () => void {
  const view = doc.defaultView!;
  let swallowSpaceUp = false;

  const appFrames = () => [...doc.querySelectorAll<HTMLIFrameElement>(APP_FRAMES)];
  const hoveredTarget = (): "agent" | "app" | null => {
    const agent = doc.querySelector(AGENT_PANE);
    if (isVisible(agent) && hovered(agent)) return "agent";
    const app = doc.querySelector(APP_PANE);
    if ((isVisible(app) && hovered(app)) || appFrames().some((frame) => isVisible(frame) && hovered(frame))) return "app";
    return null;
  };

  const refocus = (target: "agent" | "app") => {
    view.requestAnimationFrame(() => {
      if (isVisible(doc.activeElement) && doc.activeElement !== doc.body) return;
      const pane = doc.querySelector<HTMLElement>(target === "agent" ? APP_PANE : AGENT_PANE);
      const toggled = isVisible(pane) ? pane : doc.querySelector<HTMLElement>(target === "agent" ? AGENT_PANE : APP_PANE);
      toggled?.focus({ preventScroll: true });
    });
  };

  const toggle = (target: "agent" | "app") => {
    if (target === "agent") actions.toggleAppPane();
    else actions.toggleFill();
    refocus(target);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (!actions.enabled()) return;
    if (event.code === "Space" || event.key === " ") {
      if (usableKey(event) && hoveredTarget() === "app") {
        event.preventDefault();
        swallowSpaceUp = true;
      }
      return;
    }
    if (!isPaneShortcutKey(event) || !usableKey(event)) return;
    const target = hoveredTarget();
    if (!target) return;
    event.preventDefault();
    event.stopPropagation();
    toggle(target);
  };
  const onKeyUp = (event: KeyboardEvent) => {
    if (swallowSpaceUp && (event.code === "Space" || event.key === " ")) {
      swallowSpaceUp = false;
      event.preventDefault();
    }
  };

  const send = (frame: HTMLIFrameElement, enabled: boolean) => {
    const origin = frameOrigin(frame);
    if (!origin || !frame.contentWindow) return;
    frame.contentWindow.postMessage({ type: PANE_SHORTCUT_MESSAGE, kind: "enabled", enabled, chords: actions.chords() }, origin);
  };
  const onMessage = (event: MessageEvent) => {
    const data = event.data as { type?: unknown; kind?: unknown } | null;
    if (!data || typeof data !== "object" || data.type !== PANE_SHORTCUT_MESSAGE) return;
    const frame = appFrames().find((candidate) => candidate.contentWindow !== null && candidate.contentWindow === event.source);
    if (!frame || frameOrigin(frame) !== event.origin) return;
    if (data.kind === "ready") send(frame, true);
    else if (data.kind === "toggle" && actions.enabled() && isVisible(frame)) toggle("app");
  };

  doc.addEventListener("keydown", onKeyDown, true);
  doc.addEventListener("keyup", onKeyUp, true);
  view.addEventListener("message", onMessage);
  for (const frame of appFrames()) send(frame, true);
  return () => {
    doc.removeEventListener("keydown", onKeyDown, true);
    doc.removeEventListener("keyup", onKeyUp, true);
    view.removeEventListener("message", onMessage);
    for (const frame of appFrames()) send(frame, false);
  };
}
