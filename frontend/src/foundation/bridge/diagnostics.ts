// The window's ring of recent frontend failures, read by the diagnostics report.

export interface DiagnosticEvent {
  timestamp: number;
  service: string;
  level: string;
  message: string;
}

declare global {
  interface Window {
    __ZUVI_DIAGNOSTIC_EVENTS__?: DiagnosticEvent[];
    __ZUVI_FRONTEND_DIAGNOSTICS_INSTALLED__?: boolean;
  }
}

export const DIAGNOSTIC_RING_LIMIT = 40;
export const DIAGNOSTIC_MESSAGE_LIMIT = 4000;

type RingHost = { __ZUVI_DIAGNOSTIC_EVENTS__?: DiagnosticEvent[] };
const fallbackHost: RingHost = {};

function ringHost(): RingHost {
  return typeof window === "undefined" ? fallbackHost : window;
}

function ring(): DiagnosticEvent[] {
  const host = ringHost();
  if (!Array.isArray(host.__ZUVI_DIAGNOSTIC_EVENTS__)) host.__ZUVI_DIAGNOSTIC_EVENTS__ = [];
  return host.__ZUVI_DIAGNOSTIC_EVENTS__;
}

export function diagnosticEvents(): readonly DiagnosticEvent[] {
  return ring();
}

/** A readable, single text for any thrown value. */
export function describeError(error: unknown, fallback: string): string {
  if (error instanceof Error) {
    const header = `${error.name || "Error"}: ${error.message || fallback}`;
    const stack = typeof error.stack === "string" ? error.stack : "";
    if (!stack) return header;
    return error.message && stack.includes(error.message) ? stack : `${header}\n${stack}`;
  }
  if (typeof error === "string") return error;
  if (error === null || error === undefined) return fallback;
  try {
    const json = JSON.stringify(error);
    return json ? json : fallback;
  } catch {
    try {
      return String(error) || fallback;
    } catch {
      return fallback;
    }
  }
}

export function recordDiagnosticEvent(message: string, level = "error", service = "frontend"): void {
  const text = String(message);
  const events = ring();
  events.push({
    timestamp: Date.now(),
    service,
    level,
    message: text.length > DIAGNOSTIC_MESSAGE_LIMIT ? `${text.slice(0, DIAGNOSTIC_MESSAGE_LIMIT)}...` : text,
  });
  if (events.length > DIAGNOSTIC_RING_LIMIT) events.splice(0, events.length - DIAGNOSTIC_RING_LIMIT);
}

/** Creates the ring and, once per window, records uncaught errors and unhandled rejections. */
export function installFrontendDiagnostics(): void {
  ring();
  if (typeof window === "undefined" || typeof window.addEventListener !== "function") return;
  if (window.__ZUVI_FRONTEND_DIAGNOSTICS_INSTALLED__) return;
  window.__ZUVI_FRONTEND_DIAGNOSTICS_INSTALLED__ = true;
  window.addEventListener("error", (event: ErrorEvent) => {
    recordDiagnosticEvent(describeError(event.error, event.message || "Unknown frontend error"));
  });
  window.addEventListener("unhandledrejection", (event: PromiseRejectionEvent) => {
    recordDiagnosticEvent(describeError(event.reason, "Unhandled promise rejection"));
  });
}
