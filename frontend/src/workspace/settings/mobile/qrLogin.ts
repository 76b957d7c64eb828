// Signing the phone in by QR code: a ticket from the cloud, polled every 2 s until the phone
// confirms it, it expires or the user makes a new one. Only the newest ticket counts: answers
// for an older one are dropped.
import { createSignal } from "solid-js";
import { authClient } from "../../../foundation/auth/authClient";

export const QR_POLL_INTERVAL_MS = 2000;
export const QR_LOGIN_SCHEME = "dadezad://qr-login?t=";

export type QrLoginStatus = "loading" | "new" | "scanned" | "done" | "expired" | "error" | "unauth";

/** What the phone scans: the app's sign-in link naming the ticket. */
export const qrLoginPayload = (ticketId: string) => QR_LOGIN_SCHEME + encodeURIComponent(ticketId);

export interface QrLoginDeps {
  createTicket(pcName?: string): Promise<unknown>;
  readTicket(ticketId: string): Promise<unknown>;
  /** This computer's name as the account's device sessions know it; "" when unknown. */
  computerName(): Promise<string>;
  now(): number;
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(timer: unknown): void;
}

const statusOf = (error: unknown) => (error as { status?: unknown })?.status;
const record = (value: unknown): Record<string, unknown> => (value && typeof value === "object" ? (value as Record<string, unknown>) : {});

function listOf(answer: unknown): Record<string, unknown>[] {
  if (Array.isArray(answer)) return answer.map(record);
  const body = record(answer);
  for (const key of ["items", "sessions", "data"]) if (Array.isArray(body[key])) return (body[key] as unknown[]).map(record);
  return [];
}

/** The name the account gave this device: its session whose device id is this device's. */
export async function findComputerName(): Promise<string> {
  try {
    const [user, sessions] = await Promise.all([authClient.getUserInfo(), authClient.getDeviceSessions()]);
    const deviceId = record(user).device_id;
    if (deviceId === undefined || deviceId === null || deviceId === "") return "";
    const own = listOf(sessions).find((session) => session.device_id === deviceId);
    return typeof own?.device_name === "string" ? own.device_name : "";
  } catch {
    return "";
  }
}

const defaultDeps = (): QrLoginDeps => ({
  createTicket: (pcName) => authClient.createQrLoginTicket(pcName),
  readTicket: (id) => authClient.getQrLoginTicket(id),
  computerName: findComputerName,
  now: () => Date.now(),
  setTimer: (run, ms) => setTimeout(run, ms),
  clearTimer: (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>),
});

export function createQrLogin(overrides: Partial<QrLoginDeps> = {}) {
  const deps = { ...defaultDeps(), ...overrides };
  const [status, setStatus] = createSignal<QrLoginStatus>("loading");
  const [ticketId, setTicketId] = createSignal<string | null>(null);
  const [deviceName, setDeviceName] = createSignal("");
  const [error, setError] = createSignal("");
  let generation = 0;
  let deadline = 0;
  let timer: unknown = null;

  function stopPolling(): void {
    if (timer !== null) deps.clearTimer(timer);
    timer = null;
  }

  function schedule(mine: number): void {
    stopPolling();
    timer = deps.setTimer(() => void poll(mine), QR_POLL_INTERVAL_MS);
  }

  async function poll(mine: number): Promise<void> {
    timer = null;
    const id = ticketId();
    if (mine !== generation || !id || (status() !== "new" && status() !== "scanned")) return;
    if (deps.now() >= deadline) return void setStatus("expired");
    try {
      const answer = record(await deps.readTicket(id));
      if (mine !== generation || ticketId() !== id) return;
      if (typeof answer.deviceName === "string" && answer.deviceName) setDeviceName(answer.deviceName);
      if (answer.status === "confirmed" || answer.status === "consumed") return void setStatus("done");
      if (answer.status === "expired") return void setStatus("expired");
      if (answer.status === "scanned") setStatus("scanned");
    } catch (failure) {
      if (mine !== generation) return;
      if (statusOf(failure) === 404 || statusOf(failure) === 410) return void setStatus("expired");
    }
    schedule(mine);
  }

  /** A new ticket; an older one's answers are dropped from now on. */
  async function create(): Promise<void> {
    const mine = ++generation;
    stopPolling();
    setStatus("loading");
    setTicketId(null);
    setDeviceName("");
    setError("");
    try {
      const name = await deps.computerName();
      if (mine !== generation) return;
      const answer = record(await deps.createTicket(name || undefined));
      if (mine !== generation) return;
      const id = answer.ticketId ?? answer.ticket_id;
      if (typeof id !== "string" && typeof id !== "number") throw new Error("");
      const expiresIn = typeof answer.expiresIn === "number" && answer.expiresIn > 0 ? answer.expiresIn : 0;
      deadline = deps.now() + expiresIn * 1000;
      setTicketId(String(id));
      setStatus("new");
      schedule(mine);
    } catch (failure) {
      if (mine !== generation) return;
      if (statusOf(failure) === 401 || statusOf(failure) === 403) return void setStatus("unauth");
      setError(failure instanceof Error ? failure.message : "");
      setStatus("error");
    }
  }

  function dispose(): void {
    generation += 1;
    stopPolling();
  }

  return { status, ticketId, deviceName, error, create, dispose, payload: () => (ticketId() ? qrLoginPayload(ticketId()!) : null) };
}

export type QrLogin = ReturnType<typeof createQrLogin>;
