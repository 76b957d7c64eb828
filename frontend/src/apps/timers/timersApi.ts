// The daemon's timer service: timers, their runs and the run reports of the scheduler. Every
// call goes through `daemonFetch`; a refusal fails with the method, path, status and the start
// of the answer, and carries the status so callers can tell a taken slot (409) apart.
import { daemonFetch } from "../../foundation/daemon";
import type { RunReport, Timer, TimerInput, TimerRun } from "./timerTypes";

export class TimersApiError extends Error {
  readonly status: number;
  constructor(method: string, path: string, status: number, text: string) {
    super(`daemon ${method} ${path} → HTTP ${status}: ${text.slice(0, 160)}`);
    this.name = "TimersApiError";
    this.status = status;
  }
}

/** The HTTP status a failed timers call carried, or null (network failure and the like). */
export const timersErrorStatus = (error: unknown): number | null =>
  error instanceof TimersApiError ? error.status : null;

interface SignalOption {
  signal?: AbortSignal;
}

type Fetch = (path: string, init?: RequestInit) => Promise<Response>;

async function call<T>(fetcher: Fetch, method: string, path: string, body?: unknown, signal?: AbortSignal): Promise<T> {
  const init: RequestInit = { method, ...(signal ? { signal } : {}) };
  if (body !== undefined) {
    init.headers = { "Content-Type": "application/json" };
    init.body = JSON.stringify(body);
  }
  const response = await fetcher(path, init);
  if (!response.ok) throw new TimersApiError(method, path, response.status, await response.text().catch(() => ""));
  if (response.status === 204) return undefined as T;
  const text = await response.text();
  return (text ? JSON.parse(text) : undefined) as T;
}

const timerPath = (id: string, rest = "") => `/timers/${encodeURIComponent(id)}${rest}`;

export function createTimersApi(fetcher: Fetch = daemonFetch) {
  return {
    list: (enabled?: boolean, options: SignalOption = {}) =>
      call<{ timers: Timer[] }>(fetcher, "GET", enabled === undefined ? "/timers" : `/timers?enabled=${enabled}`, undefined, options.signal),
    create: (input: TimerInput) => call<{ timer: Timer }>(fetcher, "POST", "/timers", input),
    patch: (id: string, fields: Partial<Timer>) => call<{ timer?: Timer } | undefined>(fetcher, "PATCH", timerPath(id), fields),
    remove: (id: string) => call<unknown>(fetcher, "DELETE", timerPath(id)),
    runs: (id: string, limit = 20, options: SignalOption = {}) =>
      call<{ runs: TimerRun[] }>(fetcher, "GET", timerPath(id, `/runs?limit=${limit}`), undefined, options.signal),
    /** Fails with status 409 when another window or device already holds the slot. */
    report: (id: string, report: RunReport) => call<{ run?: TimerRun } | undefined>(fetcher, "POST", timerPath(id, "/report"), report),
    requestRun: (id: string) => call<unknown>(fetcher, "POST", timerPath(id, "/run")),
    requestKill: (id: string) => call<unknown>(fetcher, "POST", timerPath(id, "/kill")),
  };
}

export type TimersApi = ReturnType<typeof createTimersApi>;

export const timersApi: TimersApi = createTimersApi();
