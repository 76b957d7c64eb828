import { DESKTOP_COMMANDS, invokeDesktop } from "./commands";
import { isDesktopRuntime } from "./shell";
import { describeError, installFrontendDiagnostics, recordDiagnosticEvent } from "./diagnostics";

/** The service URLs of this window, as the shell's runtime information gave them. */
export interface DesktopRuntimeRecord {
  daemonUrl?: string | null;
  engineUrl?: string | null;
  environment?: string | null;
  appVersion?: string | null;
  accountBaseUrl?: string | null;
  zuviServerBaseUrl?: string | null;
  marketplaceUrl?: string | null;
  [key: string]: unknown;
}

declare global {
  interface Window {
    __ZUVI_DESKTOP__?: DesktopRuntimeRecord;
  }
}

export const DAEMON_LOOPBACK_URL = "http://127.0.0.1:23478";
export const ENGINE_LOOPBACK_HOST = "127.0.0.1";
export const ENGINE_LOOPBACK_PORT = "5231";
export const ACCOUNT_LOOPBACK_URL = "http://127.0.0.1:18080";

const RECORD_KEYS = [
  "daemonUrl",
  "engineUrl",
  "environment",
  "appVersion",
  "accountBaseUrl",
  "zuviServerBaseUrl",
  "marketplaceUrl",
] as const;
const URL_KEYS = ["daemonUrl", "engineUrl", "accountBaseUrl", "zuviServerBaseUrl", "marketplaceUrl"] as const;

// Cloud bases fixed when the frontend is built (VITE_ZUVI_* variables); empty when unset.
function buildSetting(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}
const BUILD_ACCOUNT_BASE_URL = buildSetting(import.meta.env?.VITE_ZUVI_ACCOUNT_BASE_URL);
const BUILD_SERVER_BASE_URL = buildSetting(import.meta.env?.VITE_ZUVI_SERVER_BASE_URL);
const BUILD_MARKETPLACE_URL = buildSetting(import.meta.env?.VITE_ZUVI_MARKETPLACE_URL);

export function desktopRuntimeRecord(): DesktopRuntimeRecord | undefined {
  if (typeof window === "undefined") return undefined;
  const record = window.__ZUVI_DESKTOP__;
  return record && typeof record === "object" ? record : undefined;
}

function ensureRecord(): DesktopRuntimeRecord {
  const existing = desktopRuntimeRecord();
  if (existing) return existing;
  const created: DesktopRuntimeRecord = {};
  window.__ZUVI_DESKTOP__ = created;
  return created;
}

function runtimeValue(key: (typeof RECORD_KEYS)[number]): string {
  const value = desktopRuntimeRecord()?.[key];
  return typeof value === "string" ? value.trim() : "";
}

export function stripTrailingSlashes(url: string): string {
  return url.replace(/\/+$/, "");
}

/** The base for an empty path, else base + path with a "/" between them. */
export function joinUrl(base: string, path = ""): string {
  if (!path) return base;
  return base + (path.startsWith("/") ? path : `/${path}`);
}

function firstOf(...values: string[]): string {
  return stripTrailingSlashes(values.find((value) => value !== "") ?? "");
}

export function daemonBaseUrl(): string {
  return firstOf(runtimeValue("daemonUrl"), DAEMON_LOOPBACK_URL);
}
export function daemonUrl(path = ""): string {
  return joinUrl(daemonBaseUrl(), path);
}
export function agentBaseUrl(): string {
  return firstOf(runtimeValue("engineUrl"), `http://${ENGINE_LOOPBACK_HOST}:${ENGINE_LOOPBACK_PORT}`);
}
export function accountApiBaseUrl(): string {
  return firstOf(runtimeValue("accountBaseUrl"), BUILD_ACCOUNT_BASE_URL, ACCOUNT_LOOPBACK_URL);
}
export function zuviServerBaseUrl(): string {
  return firstOf(runtimeValue("zuviServerBaseUrl"), BUILD_SERVER_BASE_URL);
}
export function zuviServerUrl(path = ""): string {
  return joinUrl(zuviServerBaseUrl(), path);
}
export function marketplaceBaseUrl(): string {
  return firstOf(runtimeValue("marketplaceUrl"), BUILD_MARKETPLACE_URL);
}

const IPV4_LOOPBACK = /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/;

export function isLoopbackHostname(host: string | null | undefined): boolean {
  const name = String(host ?? "").trim().toLowerCase();
  if (!name) return false;
  if (name === "localhost" || name.endsWith(".localhost") || name === "::1" || name === "[::1]") return true;
  return IPV4_LOOPBACK.test(name);
}

/** True when the URL parses and points at this machine. */
export function isLoopbackUrl(url: string): boolean {
  try {
    return isLoopbackHostname(new URL(url).hostname);
  } catch {
    return false;
  }
}

// Origins of non-loopback service URLs that the shell's own runtime information named. A URL
// arriving any other way may point only at this machine.
const shellNamedOrigins = { daemonUrl: new Set<string>(), engineUrl: new Set<string>() };

function originOf(url: string): string | null {
  try {
    return new URL(url).origin;
  } catch {
    return null;
  }
}

let runtimeKnown = false;
let initializing = false;
let runtimeKnownWaiters: Array<() => void> = [];

/** Whether a request may leave now: the shell's runtime information is applied, or there is no shell. */
export function desktopRuntimeKnown(): boolean {
  return runtimeKnown || !isDesktopRuntime();
}

/**
 * Resolves once the shell's runtime information has been asked and applied (at once outside the
 * shell), so the first request to a local service never goes to a default port that some other
 * program may hold.
 */
export function whenDesktopRuntimeKnown(): Promise<void> {
  if (desktopRuntimeKnown()) return Promise.resolve();
  const known = new Promise<void>((resolve) => runtimeKnownWaiters.push(resolve));
  // Nobody asked the shell yet (boot has not run): ask now rather than wait forever.
  if (!initializing) void initializeDesktopRuntime();
  return known;
}

function markRuntimeKnown(): void {
  runtimeKnown = true;
  const waiters = runtimeKnownWaiters;
  runtimeKnownWaiters = [];
  for (const resolve of waiters) resolve();
}

export function mergeDesktopRuntimeInfo(info: unknown): boolean {
  if (!info || typeof info !== "object") return false;
  const answer = info as Record<string, unknown>;
  const hasUrl = URL_KEYS.some((key) => typeof answer[key] === "string" && (answer[key] as string).trim() !== "");
  if (!hasUrl) return false;
  const record = ensureRecord();
  for (const key of RECORD_KEYS) {
    const value = answer[key];
    if (value !== null && value !== undefined) record[key] = value as string;
  }
  for (const key of ["daemonUrl", "engineUrl"] as const) {
    const value = answer[key];
    if (typeof value !== "string" || !value.trim()) continue;
    const origin = originOf(value.trim());
    if (origin) shellNamedOrigins[key].add(origin);
  }
  return true;
}

/** Installs the diagnostic listeners and takes the service URLs from the shell. Never rejects. */
export async function initializeDesktopRuntime(): Promise<void> {
  initializing = true;
  installFrontendDiagnostics();
  try {
    const pending = invokeDesktop<unknown>(DESKTOP_COMMANDS.desktopRuntimeInfo);
    if (!pending) return;
    mergeDesktopRuntimeInfo(await pending);
  } catch (error) {
    recordDiagnosticEvent(describeError(error, "Failed to initialize desktop runtime"));
    console.warn("[ZuviDesktop] failed to initialize desktop runtime", error);
  } finally {
    markRuntimeKnown();
  }
}

export function normalizeServiceUrl(value: unknown): string | null {
  if (typeof value === "number") {
    return Number.isInteger(value) && value >= 1 && value <= 65535 ? `http://127.0.0.1:${value}` : null;
  }
  if (typeof value !== "string") return null;
  const text = value.trim();
  if (!text || !/^https?:\/\//i.test(text)) return null;
  return stripTrailingSlashes(text);
}

type AdoptListener = (url: string) => void;
const daemonAdoptListeners = new Set<AdoptListener>();

/** Lets the daemon client forget state (its cached token) bound to the old daemon. */
export function onDaemonUrlAdopted(listener: AdoptListener): () => void {
  daemonAdoptListeners.add(listener);
  return () => daemonAdoptListeners.delete(listener);
}

function adopt(key: "daemonUrl" | "engineUrl", value: unknown): string | null {
  const url = normalizeServiceUrl(value);
  if (!url) return null;
  if (!isLoopbackUrl(url)) {
    const origin = originOf(url);
    if (!origin || !shellNamedOrigins[key].has(origin)) return null;
  }
  if (typeof window === "undefined") return null;
  ensureRecord()[key] = url;
  return url;
}

/** Moves this window to a new daemon port or URL (from a ready or port-fallback event). */
export function adoptDaemonPort(value: unknown): string | null {
  const url = adopt("daemonUrl", value);
  if (url) for (const listener of daemonAdoptListeners) listener(url);
  return url;
}

export function adoptEnginePort(value: unknown): string | null {
  return adopt("engineUrl", value);
}

/** Forgets everything this module learned; for tests. */
export function resetDesktopRuntimeForTests(): void {
  shellNamedOrigins.daemonUrl.clear();
  shellNamedOrigins.engineUrl.clear();
  runtimeKnown = false;
  initializing = false;
  runtimeKnownWaiters = [];
}
