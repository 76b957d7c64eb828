// The thin entry points the friends pages use; everything else goes through friendBridgeRequest.
import type { FriendCommandParam } from "../protocol/commandTable";
import type { FriendParamValue } from "../protocol/validateCommand";
import { friendBridgeRequest } from "./request";

export type FriendCommandParams = Partial<Record<FriendCommandParam, FriendParamValue>>;

/** One operation of the command endpoint; the answer's `data`. */
export function friendCommand(operation: string, params: FriendCommandParams = {}): Promise<unknown> {
  return friendBridgeRequest({ operation: "command", path: "/frends/command", method: "POST", body: { operation, params }, mode: "json" });
}

export function friendChat(subPath: string, body?: unknown, signal?: AbortSignal): Promise<unknown> {
  return friendBridgeRequest({
    operation: "chat",
    path: `/frends/chat/${subPath}`,
    method: body === undefined ? "GET" : "POST",
    body,
    mode: "json",
    signal,
  });
}

export function friendRecovery(subPath: string, body: unknown = {}, signal?: AbortSignal): Promise<unknown> {
  return friendBridgeRequest({ operation: "recovery", path: `/frends/recovery/${subPath}`, method: "POST", body, mode: "json", signal });
}

export function friendReception(subPath: string, body?: unknown): Promise<unknown> {
  return friendBridgeRequest({
    operation: "reception",
    path: `/frends/reception/${subPath}`,
    method: body === undefined ? "GET" : "POST",
    body,
    mode: "json",
  });
}
