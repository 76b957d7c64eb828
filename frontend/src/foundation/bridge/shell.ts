// The shell's script bridge. It exists only in top frames of the app origin inside the desktop
// shell; in a plain browser, the dev server or tests without the fake bridge it is absent and
// every caller takes its web fallback. No code outside this folder touches the global.

/** What the shell hands an event listener. */
export interface ShellEvent<T = unknown> {
  event: string;
  id?: number;
  payload: T;
}

export type ShellUnlisten = () => void;

export interface ShellBridge {
  core?: {
    invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  };
  event?: {
    listen<T = unknown>(name: string, handler: (event: ShellEvent<T>) => void): Promise<ShellUnlisten>;
    emit(name: string, payload?: unknown): Promise<void>;
    emitTo(target: string, name: string, payload?: unknown): Promise<void>;
  };
  window?: {
    label?: string;
    [op: string]: unknown;
  };
}

declare global {
  interface Window {
    __ZUVI_SHELL__?: ShellBridge;
  }
}

export function shellBridge(): ShellBridge | undefined {
  if (typeof window === "undefined") return undefined;
  const bridge = window.__ZUVI_SHELL__;
  return bridge && typeof bridge === "object" ? bridge : undefined;
}

/** True when the shell's script bridge object exists at all. */
export function isDesktopRuntime(): boolean {
  return shellBridge() !== undefined;
}

/** The current window's object (state queries, actions, window events), when the shell offers one. */
export function shellWindow(): Record<string, unknown> | undefined {
  const current = shellBridge()?.window;
  return current && typeof current === "object" ? (current as Record<string, unknown>) : undefined;
}

/** Invokes a framework command of the current window (`plugin:window|minimize` and the like). */
export function invokeWindowOperation(operation: string, args?: Record<string, unknown>): Promise<unknown> | null {
  const core = shellBridge()?.core;
  if (!core || typeof core.invoke !== "function") return null;
  return core.invoke(`plugin:window|${operation}`, args);
}

/** Listens to a shell event; resolves to a no-op unlisten function outside the shell. */
export async function listenShellEvent<T>(name: string, handler: (payload: T) => void): Promise<ShellUnlisten> {
  const events = shellBridge()?.event;
  if (!events || typeof events.listen !== "function") return () => {};
  return events.listen<T>(name, (event) => handler(event?.payload as T));
}

export function emitShellEvent(name: string, payload?: unknown): Promise<void> | null {
  const events = shellBridge()?.event;
  if (!events || typeof events.emit !== "function") return null;
  return events.emit(name, payload);
}

export function emitShellEventTo(target: string, name: string, payload?: unknown): Promise<void> | null {
  const events = shellBridge()?.event;
  if (!events || typeof events.emitTo !== "function") return null;
  return events.emitTo(target, name, payload);
}
