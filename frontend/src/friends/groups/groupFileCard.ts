// A group file message as this device sees it: which of its deliveries this device can fetch the
// files from (the sender's own copy, else the one sent here), the attachment id of each file in
// that delivery, and the delivery's transfer states, polled every 1.5 s (at most 30 times) until
// every file has arrived or can go no further.
import { createSignal, onCleanup } from "solid-js";
import type { AttachmentState } from "../files/attachmentActions";
import { friendFileRequest, type FileDirection } from "../files/fileBridge";
import { isPlainRecord } from "../protocol";
import type { GroupAttachments, GroupDelivery, GroupFile } from "./attachmentTexts";
import { realTimers, type GroupTimers } from "./groupsController";

export const FILE_POLL_MS = 1_500;
export const FILE_POLL_LIMIT = 30;

/** States after which nothing changes without the user: done, given up, or (incoming) offered and waiting for a download. */
const SETTLED = new Set(["ready", "failed", "cancelled", "cleared"]);
const SETTLED_IN = new Set([...SETTLED, "available"]);

export interface CardDelivery {
  delivery: GroupDelivery;
  direction: FileDirection;
}

/**
 * The delivery that concerns this device: the first one for a message the user sent, else the one
 * addressed to this device, else to the user's account, else to any of the user's devices.
 */
export function deliveryForUser(found: GroupAttachments, sentByUser: boolean, account: string | null, localDeviceId: string | null): CardDelivery | null {
  const list = found.deliveries;
  if (sentByUser) return list[0] ? { delivery: list[0], direction: "out" } : null;
  if (!account) return null;
  const chosen =
    (localDeviceId ? list.find((d) => d.to === `${account}/${localDeviceId}`) : undefined) ??
    list.find((d) => d.to === account) ??
    list.find((d) => d.to.startsWith(`${account}/`));
  return chosen ? { delivery: chosen, direction: "in" } : null;
}

/** Each file's attachment id: the delivery's, else the file's digest, else request id + "-" + index. */
export function attachmentIds(delivery: GroupDelivery, files: readonly GroupFile[]): string[] {
  return files.map((file, index) => delivery.ids[index] || file.sha256 || `${delivery.requestId}-${index}`);
}

/** The per-attachment states of a `files/status` answer (its state map, and states on its attachments). */
export function statusStates(answer: unknown): Record<string, AttachmentState> {
  const states: Record<string, AttachmentState> = {};
  if (!isPlainRecord(answer)) return states;
  if (isPlainRecord(answer.attachmentStates)) {
    for (const [id, state] of Object.entries(answer.attachmentStates)) if (isPlainRecord(state)) states[id] = state as AttachmentState;
  }
  if (Array.isArray(answer.attachments)) {
    for (const item of answer.attachments) {
      if (!isPlainRecord(item) || typeof item.id !== "string" || typeof item.state !== "string" || states[item.id]) continue;
      states[item.id] = { state: item.state, ...(typeof item.receivedBytes === "number" ? { receivedBytes: item.receivedBytes } : {}), ...(typeof item.error === "string" ? { error: item.error } : {}) };
    }
  }
  return states;
}

/** Whether polling can stop: every file has a settled state. */
export function transferSettled(states: Record<string, AttachmentState>, ids: readonly string[], direction: FileDirection): boolean {
  const settled = direction === "in" ? SETTLED_IN : SETTLED;
  return ids.length > 0 && ids.every((id) => settled.has(states[id]?.state ?? ""));
}

export interface FileStatusInput {
  request: string;
  direction: FileDirection;
  ids: readonly string[];
  timers?: GroupTimers;
}

/** Incoming files the status says nothing about: those the daemon already holds count as here. */
async function localCopies(input: FileStatusInput, states: Record<string, AttachmentState>): Promise<void> {
  const unknown = input.ids.filter((id) => !states[id]?.state);
  await Promise.all(
    unknown.map(async (id) => {
      const answer = await friendFileRequest("files/local", { request: input.request, attachment: id, direction: input.direction }).catch(() => null);
      if (isPlainRecord(answer) && typeof answer.path === "string" && answer.path !== "") states[id] = { state: "ready" };
    }),
  );
}

/**
 * The transfer states of one delivery. `refresh` asks now and restarts the count of polls; polls
 * stop when the states settle, after 30, and when the owner is disposed (the card unmounts).
 */
export function createFileStatusPoll(input: FileStatusInput) {
  const timers = input.timers ?? realTimers;
  const [states, setStates] = createSignal<Record<string, AttachmentState>>({});
  let polls = 0;
  let timer: unknown = null;
  let load = 0;
  let stopped = false;

  const clear = () => {
    if (timer !== null) timers.clearTimer(timer);
    timer = null;
  };

  async function check(): Promise<void> {
    const at = ++load;
    const answer = await friendFileRequest("files/status", { request: input.request, direction: input.direction }).catch(() => null);
    const next = statusStates(answer);
    if (input.direction === "in") await localCopies(input, next);
    // A newer ask (a refresh) or the end of the card makes this answer stale.
    if (stopped || at !== load) return;
    setStates(Object.fromEntries(input.ids.flatMap((id) => (next[id] ? [[id, next[id]]] : []))));
    if (transferSettled(next, input.ids, input.direction) || polls >= FILE_POLL_LIMIT) return;
    timer = timers.setTimer(() => {
      timer = null;
      polls += 1;
      void check();
    }, FILE_POLL_MS);
  }

  function refresh(): Promise<void> {
    if (stopped) return Promise.resolve();
    clear();
    polls = 0;
    return check();
  }

  function stop(): void {
    stopped = true;
    clear();
  }
  onCleanup(stop);

  return { states, refresh, stop };
}
