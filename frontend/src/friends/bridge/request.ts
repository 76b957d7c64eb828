// The single client of the daemon's friends bridge. Every request is bound to the account that
// was signed in when it started: an account switch fails it at once, so no answer crosses owners.
import { daemonUrl, whenDesktopRuntimeKnown } from "../../foundation/bridge";
import { daemonFetch } from "../../foundation/daemon";
import { friendOwnerId, onOwnerChange, ownerGeneration } from "../../foundation/engine/owner";
import { FriendBridgeError } from "../protocol/errors";
import { FRIEND_REQUEST_FAILED, normalizeFriendErrorCode } from "./errorCode";
import { friendRequestPolicy, type FriendBridgeRequest, type FriendRequestPolicy } from "./policy";
import { readBoundedJson, readBoundedStream } from "./readers";

export const FRIEND_OWNER_HEADER = "x-zuvi-friend-owner";
export const FRIEND_BUSY_RETRY_DELAY_MS = 100;

const staleOwner = () => new FriendBridgeError("stale_owner_context", 403);

export interface OwnerSnapshot {
  accountId: string;
  revision: number;
  /** Raises "stale_owner_context" (403) once the owner has changed since the snapshot. */
  current(): void;
}

/** The signed-in account now, for flows that span several requests; "not_logged_in" (401) when none. */
export function ownerSnapshot(): OwnerSnapshot {
  const accountId = friendOwnerId();
  if (!accountId) throw new FriendBridgeError("not_logged_in", 401);
  const revision = ownerGeneration();
  return {
    accountId,
    revision,
    current() {
      if (ownerGeneration() !== revision || friendOwnerId() !== accountId) throw staleOwner();
    },
  };
}

/** Only this machine's loopback host, by name, may hand out the pending-sends key. */
function isPendingKeyTarget(url: string): boolean {
  try {
    const parsed = new URL(url);
    if (parsed.protocol !== "http:" && parsed.protocol !== "https:") return false;
    if (parsed.username || parsed.password) return false;
    return ["127.0.0.1", "localhost", "[::1]"].includes(parsed.hostname);
  } catch {
    return false;
  }
}

function isEnvelopeSuccess(operation: FriendBridgeRequest["operation"], envelope: unknown): envelope is { data?: unknown } {
  if (typeof envelope !== "object" || envelope === null) return false;
  const ok = (envelope as { ok?: unknown }).ok;
  return operation === "command" ? ok === true : Boolean(ok);
}

/** Resolves after `ms`, or rejects with the abort reason as soon as `signal` aborts. */
function abortableWait(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal.aborted) return reject(signal.reason);
    const onAbort = () => {
      clearTimeout(timer);
      reject(signal.reason);
    };
    const timer = setTimeout(() => {
      signal.removeEventListener("abort", onAbort);
      resolve();
    }, ms);
    signal.addEventListener("abort", onAbort, { once: true });
  });
}

function encodeBody(policy: FriendRequestPolicy): BodyInit | undefined {
  if (policy.body === undefined) return undefined;
  return policy.binary ? (policy.body as BodyInit) : JSON.stringify(policy.body);
}

/**
 * Sends one friends request under the family's policy: the answer's `data` in json mode, a blob
 * in stream mode. Raises FriendBridgeError, or the abort reason of the caller's signal or of the
 * time-out.
 */
export async function friendBridgeRequest(request: FriendBridgeRequest): Promise<unknown> {
  const policy = friendRequestPolicy(request);
  const revision = request.ownerRevision ?? ownerGeneration();
  const accountId = friendOwnerId();
  if (!accountId) throw new FriendBridgeError("not_logged_in", 401);
  const checkOwner = () => {
    if (ownerGeneration() !== revision || friendOwnerId() !== accountId) throw staleOwner();
  };

  const call = new AbortController();
  const stopOwnerWatch = onOwnerChange(() => call.abort(staleOwner()));
  const caller = request.signal;
  const relayCaller = () => call.abort(caller?.reason);
  if (caller?.aborted) relayCaller();
  else caller?.addEventListener("abort", relayCaller, { once: true });

  async function attempt(): Promise<unknown> {
    checkOwner();
    await whenDesktopRuntimeKnown();
    const url = daemonUrl(request.path);
    if (policy.pendingKey && !isPendingKeyTarget(url)) throw new FriendBridgeError("friend_pending_storage_unavailable", 503);
    const perAttempt = new AbortController();
    const timer = setTimeout(
      () => perAttempt.abort(new DOMException("The friends request timed out.", "TimeoutError")),
      policy.timeoutMs,
    );
    const relayCall = () => perAttempt.abort(call.signal.reason);
    if (call.signal.aborted) relayCall();
    else call.signal.addEventListener("abort", relayCall, { once: true });
    const signal = perAttempt.signal;
    try {
      if (signal.aborted) throw signal.reason;
      checkOwner();
      const headers: Record<string, string> = {
        "Content-Type": policy.binary ? "application/octet-stream" : "application/json",
        [FRIEND_OWNER_HEADER]: accountId!,
      };
      let response: Response;
      try {
        response = await daemonFetch(url, {
          method: request.method,
          headers,
          body: encodeBody(policy),
          credentials: "omit",
          redirect: "error",
          signal,
          ...(policy.pendingKey ? { cache: "no-store" as const } : {}),
        });
      } catch (error) {
        if (signal.aborted) throw signal.reason;
        throw new FriendBridgeError(FRIEND_REQUEST_FAILED, 503);
      }
      if (signal.aborted) {
        response.body?.cancel().catch(() => undefined);
        throw signal.reason;
      }
      try {
        checkOwner();
      } catch (error) {
        response.body?.cancel().catch(() => undefined);
        throw error;
      }
      if (request.mode === "stream") return await readBoundedStream(response, policy.limit, checkOwner, signal);
      const envelope = await readBoundedJson(response, policy.limit, signal);
      checkOwner();
      // No friends endpoint answers 204; one without an envelope is as broken as bad JSON.
      if (envelope === undefined) throw new FriendBridgeError("invalid_response", 502);
      if (!response.ok || !isEnvelopeSuccess(request.operation, envelope)) {
        const error = typeof envelope === "object" && envelope !== null ? (envelope as { error?: unknown }).error : undefined;
        throw new FriendBridgeError(normalizeFriendErrorCode(error), response.status);
      }
      return envelope.data;
    } finally {
      clearTimeout(timer);
      call.signal.removeEventListener("abort", relayCall);
    }
  }

  const busyCodes = request.operation === "manual" ? ["friend_key_store_busy", "friend_trust_busy"] : ["friend_key_store_busy"];
  async function withBusyRetry(): Promise<unknown> {
    if (!policy.retryGuard) return attempt();
    try {
      return await attempt();
    } catch (error) {
      if (!policy.retryReadBusy || !(error instanceof FriendBridgeError) || !busyCodes.includes(error.code)) throw error;
      await abortableWait(FRIEND_BUSY_RETRY_DELAY_MS, call.signal);
      checkOwner();
      return attempt();
    }
  }

  try {
    let result: unknown;
    try {
      result = await withBusyRetry();
    } catch (error) {
      // An account switch outranks whatever else went wrong: the caller must drop the call's context.
      checkOwner();
      throw error;
    }
    checkOwner();
    return result;
  } finally {
    stopOwnerWatch();
    caller?.removeEventListener("abort", relayCaller);
  }
}
