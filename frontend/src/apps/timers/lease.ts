// The leader lease the windows share in local storage: renewed by its holder, taken over by
// anyone when missing or stale.
import { LEASE_STALE_MS } from "./timerRules";
import type { KeyValueStorage } from "./schedulerDeps";

export const LEADER_KEY = "zuvi:timers-leader";

interface LeaseRecord {
  owner: string;
  ts: number;
}

function readLease(storage: KeyValueStorage): LeaseRecord | null {
  try {
    const value = JSON.parse(storage.getItem(LEADER_KEY) ?? "null") as Partial<LeaseRecord> | null;
    return value && typeof value.owner === "string" && typeof value.ts === "number" ? { owner: value.owner, ts: value.ts } : null;
  } catch {
    return null;
  }
}

export function createLease({ storage, now, windowId }: { storage: KeyValueStorage; now: () => number; windowId: string }) {
  let held = false;
  return {
    /** Takes or renews the lease when it is free, stale or ours; answers whether we lead. */
    check(): boolean {
      const lease = readLease(storage);
      const time = now();
      held = !lease || time - lease.ts > LEASE_STALE_MS || lease.owner === windowId;
      if (held) {
        try {
          storage.setItem(LEADER_KEY, JSON.stringify({ owner: windowId, ts: time }));
        } catch {
          // storage full or disabled: lead without telling the others
        }
      }
      return held;
    },
    held: () => held,
    /** Gives the lease up, but only our own: a follower leaves the leader's key alone. */
    release(): void {
      held = false;
      try {
        if (readLease(storage)?.owner === windowId) storage.removeItem(LEADER_KEY);
      } catch {
        // nothing to give back
      }
    },
  };
}
