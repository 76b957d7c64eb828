// The thin reactive layer over the plain state: one version signal per key, made on first read,
// bumped from a writer's change report. A view that reads message A subscribes to "message:A"
// only, so a delta to A re-runs nothing that reads message B, a tool or the timeline. "all" moves
// with every change, for inspectors that show the whole store.
import { batch, createSignal, type Accessor, type Setter } from "solid-js";
import type { Changes } from "./changes";

export type VersionKey =
  | "all" | "structure" | "tools" | "interactions" | "labels" | "pending" | "subagents"
  | `message:${string}` | `marker:${string}` | `tool:${string}` | `subagent:${string}` | `subagentMessages:${string}`
  | `scalar:${string}`;

export interface VersionBoard {
  /** Subscribes the running computation to the key and returns its version. */
  track(key: VersionKey): number;
  bump(key: VersionKey): void;
  /** Bumps every key a change report names, in one batch. */
  publish(changes: Changes): void;
  /** Forgets the signal of a removed record. */
  forget(key: VersionKey): void;
}

export function createVersionBoard(): VersionBoard {
  const signals = new Map<VersionKey, [Accessor<number>, Setter<number>]>();

  function track(key: VersionKey): number {
    let signal = signals.get(key);
    if (!signal) {
      signal = createSignal(0);
      signals.set(key, signal);
    }
    return signal[0]();
  }

  function bump(key: VersionKey): void {
    signals.get(key)?.[1]((version) => version + 1);
  }

  function publish(changes: Changes): void {
    batch(() => {
      bump("all");
      if (changes.structure) bump("structure");
      for (const id of changes.messages) bump(`message:${id}`);
      for (const id of changes.markers) bump(`marker:${id}`);
      for (const id of changes.tools) bump(`tool:${id}`);
      if (changes.toolsList) bump("tools");
      for (const id of changes.subagents) bump(`subagent:${id}`);
      if (changes.subagentList) bump("subagents");
      for (const id of changes.subagentMessages) bump(`subagentMessages:${id}`);
      if (changes.interactions) bump("interactions");
      if (changes.labels) bump("labels");
      if (changes.pendingMessages) bump("pending");
      for (const key of changes.scalars) bump(`scalar:${key}`);
    });
  }

  return { track, bump, publish, forget: (key) => void signals.delete(key) };
}
