// The current window as the shell's script bridge offers it: state queries, actions and window
// events. Null outside the shell, where the page has no window of its own to draw chrome for.
import { shellWindow } from "../bridge";

export type Unlisten = () => void;

export interface ChromeWindow {
  isFullscreen(): Promise<unknown>;
  isMaximized(): Promise<unknown>;
  minimize(): Promise<unknown>;
  toggleMaximize(): Promise<unknown>;
  close(): Promise<unknown>;
  setFullscreen(value: boolean): Promise<unknown>;
  onResized(handler: () => void): Promise<Unlisten>;
  onScaleChanged(handler: () => void): Promise<Unlisten>;
  onFocus(handler: () => void): Promise<Unlisten>;
  onBlur(handler: () => void): Promise<Unlisten>;
}

const OPERATIONS = ["isFullscreen", "isMaximized", "minimize", "toggleMaximize", "close", "setFullscreen"] as const;
const EVENTS = ["onResized", "onScaleChanged", "onFocus", "onBlur"] as const;

type WindowSource = () => Record<string, unknown> | undefined;

let source: WindowSource = shellWindow;

/** Replaces where the window object comes from (a test harness); returns the previous source. */
export function useWindowSource(next: WindowSource): WindowSource {
  const previous = source;
  source = next;
  return previous;
}

/** The current window, with missing event hooks replaced by no-ops; null without a usable window. */
export function currentWindow(): ChromeWindow | null {
  const raw = source();
  if (!raw || OPERATIONS.some((name) => typeof raw[name] !== "function")) return null;
  const call = (name: string, ...args: unknown[]) => Promise.resolve().then(() => (raw[name] as (...a: unknown[]) => unknown)(...args));
  const listen = (name: string) => (handler: () => void) =>
    typeof raw[name] === "function" ? Promise.resolve((raw[name] as (h: () => void) => unknown)(handler)).then((u) => (typeof u === "function" ? (u as Unlisten) : () => {})) : Promise.resolve(() => {});
  const win = {} as Record<string, unknown>;
  for (const name of OPERATIONS) win[name] = (...args: unknown[]) => call(name, ...args);
  for (const name of EVENTS) win[name] = listen(name);
  return win as unknown as ChromeWindow;
}
