// The events the main window and its popout windows exchange through the shell (every window
// receives every event and filters by label), and the labels and routes of popout windows.
import { emitShellEvent, listenShellEvent, type ShellUnlisten } from "../../foundation/bridge";
import { POPOUT_LABEL_PREFIX, type PopoutRect } from "./popoutRegistry";

export const MAIN_WINDOW_LABEL = "main";

export const POPOUT_EVENTS = Object.freeze({
  bootQuery: "zuvi-popout:boot-query",
  windowState: "zuvi-popout:window-state",
  activate: "zuvi-popout:activate",
  closeTab: "zuvi-popout:close-tab",
  closeWindow: "zuvi-popout:close-window",
  tearOff: "zuvi-popout:tear-off",
  moveTab: "zuvi-popout:move-tab",
  geometry: "zuvi-popout:geometry",
  overlap: "zuvi-popout:overlap",
  stripQuery: "zuvi-popout:strip-query",
  stripRect: "zuvi-popout:strip-rect",
  reorder: "zuvi-popout:reorder",
  focus: "zuvi-popout:focus",
} as const);

export interface PopoutEventPayloads {
  [POPOUT_EVENTS.bootQuery]: { label: string };
  [POPOUT_EVENTS.windowState]: { label: string; tabIds: string[]; activeTabId: string | null };
  [POPOUT_EVENTS.activate]: { label: string; tabId: string };
  [POPOUT_EVENTS.closeTab]: { label: string; tabId: string };
  [POPOUT_EVENTS.closeWindow]: { label: string };
  [POPOUT_EVENTS.tearOff]: { tabId: string; fromLabel: string; newLabel: string; rect: PopoutRect };
  [POPOUT_EVENTS.moveTab]: { tabId: string; fromLabel: string; toLabel: string; index: number | null };
  [POPOUT_EVENTS.geometry]: { label: string; rect: PopoutRect };
  [POPOUT_EVENTS.overlap]: { source: string; targetLabel: string | null };
  [POPOUT_EVENTS.stripQuery]: { requester: string };
  [POPOUT_EVENTS.stripRect]: { requester: string; label: string; rect: PopoutRect | null };
  [POPOUT_EVENTS.reorder]: { label: string; tabIds: string[] };
  [POPOUT_EVENTS.focus]: { label: string; tabId: string };
}
export type PopoutEventName = keyof PopoutEventPayloads;

/** Sends the event to every window; a failure to send changes nothing here. */
export function emitPopoutEvent<N extends PopoutEventName>(name: N, payload: PopoutEventPayloads[N]): void {
  try {
    void emitShellEvent(name, payload)?.catch(() => {});
  } catch {
    // outside the shell or with a broken bridge the other windows simply never hear of it
  }
}

/** Listens to the event; payloads that are not objects never reach the handler. */
export function listenPopoutEvent<N extends PopoutEventName>(name: N, handler: (payload: PopoutEventPayloads[N]) => void): Promise<ShellUnlisten> {
  return listenShellEvent<unknown>(name, (payload) => {
    if (typeof payload === "object" && payload !== null) handler(payload as PopoutEventPayloads[N]);
  }).catch(() => () => {});
}

/** Listens to several events; answers one function that stops them all, also before they are set. */
export function listenPopoutEvents(handlers: { [N in PopoutEventName]?: (payload: PopoutEventPayloads[N]) => void }): () => void {
  let stopped = false;
  const stops: ShellUnlisten[] = [];
  for (const [name, handler] of Object.entries(handlers)) {
    void listenPopoutEvent(name as PopoutEventName, handler as (payload: unknown) => void).then((stop) => {
      if (stopped) stop();
      else stops.push(stop);
    });
  }
  return () => {
    stopped = true;
    for (const stop of stops.splice(0)) stop();
  };
}

/** "popout:w" + the time in base 36 + one random base-36 digit. */
export function newPopoutLabel(now: number = Date.now(), random: number = Math.random()): string {
  return `${POPOUT_LABEL_PREFIX}w${now.toString(36)}${Math.floor(random * 36).toString(36)}`;
}

/** The route the shell appends to the app page for a popout window. */
export const popoutRoute = (label: string): string => `?popout-window=${encodeURIComponent(label)}`;

export const isText = (value: unknown): value is string => typeof value === "string" && value !== "";

export function readRect(value: unknown): PopoutRect | null {
  if (typeof value !== "object" || value === null) return null;
  const { x, y, width, height } = value as Record<string, unknown>;
  const all = [x, y, width, height];
  return all.every((n) => typeof n === "number" && Number.isFinite(n)) ? { x: x as number, y: y as number, width: width as number, height: height as number } : null;
}
