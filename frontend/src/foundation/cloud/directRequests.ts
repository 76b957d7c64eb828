// Cloud requests outside the gateway's cache and sharing: the profile writes (sent straight to
// the account service with the cloud token) and the reads that need no sign-in.
import { accountApiBaseUrl, whenDesktopRuntimeKnown } from "../bridge";
import { AuthRequestError } from "./errors";
import { cloudBaseFor, fetchWithCloudToken } from "./gateway";
import { cloudUnreachable } from "./network";

async function answerOf<T>(response: Response): Promise<T> {
  if (response.ok) return (await response.json()) as T;
  const body = (await response.json().catch(() => null)) as { message?: unknown; error?: unknown } | null;
  const message = typeof body?.message === "string" && body.message ? body.message : response.statusText;
  const code = typeof body?.error === "string" ? body.error : undefined;
  throw new AuthRequestError(response.status, message, code, undefined, "cloud");
}

/** A write with the cloud token (a 401 is retried once with a fresh one); a form goes as is. */
export async function directCloudWrite<T = unknown>(method: string, path: string, body: unknown): Promise<T> {
  await whenDesktopRuntimeKnown();
  const base = cloudBaseFor(path);
  const isForm = typeof FormData !== "undefined" && body instanceof FormData;
  let response: Response;
  try {
    response = await fetchWithCloudToken(base + path, (authorization) => ({
      method,
      credentials: "omit",
      headers: isForm ? authorization : { "Content-Type": "application/json", ...authorization },
      body: isForm ? (body as FormData) : JSON.stringify(body ?? {}),
    }));
  } catch (error) {
    if (error instanceof AuthRequestError) throw error;
    throw cloudUnreachable(base, error);
  }
  return answerOf<T>(response);
}

/** A read of the account service without cookies or token. */
export async function unauthenticatedRead<T = unknown>(path: string): Promise<T> {
  await whenDesktopRuntimeKnown();
  const base = accountApiBaseUrl();
  let response: Response;
  try {
    response = await fetch(base + path, { credentials: "omit" });
  } catch (error) {
    throw cloudUnreachable(base, error);
  }
  return answerOf<T>(response);
}

export async function resolveInviteLink<T = unknown>(id: string): Promise<T> {
  await whenDesktopRuntimeKnown();
  const base = accountApiBaseUrl();
  let response: Response;
  try {
    response = await fetch(`${base}/api/v1/public/invite-links/${encodeURIComponent(id)}`, { credentials: "omit" });
  } catch {
    throw cloudUnreachable(base);
  }
  if (response.ok) return (await response.json()) as T;
  if (response.status === 404) throw new AuthRequestError(404, "邀请链接不存在", "invite_link_not_found", undefined, "cloud");
  if (response.status === 410) throw new AuthRequestError(410, "邀请链接已过期", "invite_link_expired", undefined, "cloud");
  throw new AuthRequestError(response.status, `请求失败（HTTP ${response.status}）`, undefined, undefined, "cloud");
}

/** An address of an account-service resource, with a cache-busting version when given. */
export function backendGatewayResourceUrl(path: string, version?: string | number | null): string {
  const url = accountApiBaseUrl() + path;
  if (version === undefined || version === null || version === "") return url;
  return `${url}${path.includes("?") ? "&" : "?"}v=${encodeURIComponent(String(version))}`;
}
