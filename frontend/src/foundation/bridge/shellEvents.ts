// Subscriptions to the shell's status events. Each resolves to an unlisten function (a no-op
// outside the shell).
import { DESKTOP_COMMANDS, invokeDesktop } from "./commands";
import { listenShellEvent, type ShellUnlisten } from "./shell";

export const SHELL_EVENTS = Object.freeze({
  desktopAuthCallback: "zuvi://desktop-auth-callback",
  daemonReady: "zuvi://daemon-ready",
  daemonFatal: "zuvi://daemon-fatal",
  engineReady: "zuvi://engine-ready",
  engineFatal: "zuvi://engine-fatal",
  daemonPortFallback: "zuvi://daemon-port-fallback",
  enginePortFallback: "zuvi://engine-port-fallback",
  desktopUpdate: "zuvi://desktop-update",
  desktopDeepLink: "zuvi://desktop-deep-link",
  notificationClick: "notification-click",
} as const);

export interface AuthCallbackPayload {
  url: string;
  state: string | null;
}
export interface PortPayload {
  port: number;
}
export interface PortFallbackPayload {
  port: number;
  occupant: string;
}
export interface FatalPayload {
  message: string;
}

/** The sign-in callback, including one that arrived before this page subscribed. */
export async function listenDesktopAuthCallback(handler: (payload: AuthCallbackPayload) => void): Promise<ShellUnlisten> {
  const unlisten = await listenShellEvent<AuthCallbackPayload>(SHELL_EVENTS.desktopAuthCallback, handler);
  try {
    const pending = invokeDesktop<AuthCallbackPayload | null>(DESKTOP_COMMANDS.getPendingAuthDeepLink);
    const parked = pending ? await pending : null;
    if (parked) handler(parked);
  } catch {
    // a missed pending link is not worth failing the subscription for
  }
  return unlisten;
}

export const listenDaemonReady = (handler: (payload: PortPayload) => void) =>
  listenShellEvent(SHELL_EVENTS.daemonReady, handler);
export const listenDaemonFatal = (handler: (payload: FatalPayload | undefined) => void) =>
  listenShellEvent(SHELL_EVENTS.daemonFatal, handler);
export const listenEngineReady = (handler: (payload: PortPayload) => void) =>
  listenShellEvent(SHELL_EVENTS.engineReady, handler);
export const listenEngineFatal = (handler: (payload: FatalPayload | undefined) => void) =>
  listenShellEvent(SHELL_EVENTS.engineFatal, handler);
export const listenDaemonPortFallback = (handler: (payload: PortFallbackPayload) => void) =>
  listenShellEvent(SHELL_EVENTS.daemonPortFallback, handler);
export const listenEnginePortFallback = (handler: (payload: PortFallbackPayload) => void) =>
  listenShellEvent(SHELL_EVENTS.enginePortFallback, handler);
