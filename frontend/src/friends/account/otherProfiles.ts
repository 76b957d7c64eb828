// Other users' profiles, fetched once per user for the page's life: user cards, name buttons and
// the user-name cache all read from here, and concurrent loads of one user share one request.
import { createSignal } from "solid-js";
import { authClient } from "../../foundation/auth/authClient";

export interface OtherProfile {
  user_id?: string | number;
  nickname?: string;
  zuvi_id?: string;
  avatar?: string;
  following_count?: number;
  follower_count?: number;
}

const loaded = new Map<string, OtherProfile>();
const inFlight = new Map<string, Promise<OtherProfile>>();
// Bumped when a profile arrives, so views reading cached names update.
const [revision, setRevision] = createSignal(0);

/** The profile, from the cache unless `fresh`; a failed load is not cached. */
export function loadOtherProfile(userId: string, fresh = false): Promise<OtherProfile> {
  const cached = loaded.get(userId);
  if (cached && !fresh) return Promise.resolve(cached);
  const running = inFlight.get(userId);
  if (running) return running;
  const request = (authClient.getOtherProfile(userId) as Promise<OtherProfile>)
    .then((profile) => {
      loaded.set(userId, profile ?? {});
      setRevision((n) => n + 1);
      return profile ?? {};
    })
    .finally(() => inFlight.delete(userId));
  inFlight.set(userId, request);
  return request;
}

/** The cached profile (reactive: read inside a view it updates once the profile arrives). */
export function cachedOtherProfile(userId: string): OtherProfile | null {
  revision();
  return loaded.get(userId) ?? null;
}

/** What a user is called before the profile arrives: the last 6 characters of the id. */
export function shortUserId(userId: string): string {
  return userId.length > 6 ? userId.slice(-6) : userId;
}

/** The user-name cache other areas read (the memory-bank picker names owners with it). */
export const userNameCache = {
  cachedName(userId: string): string | null {
    return cachedOtherProfile(userId)?.nickname || null;
  },
  async fetchName(userId: string): Promise<string | null> {
    try {
      return (await loadOtherProfile(userId)).nickname || null;
    } catch {
      return null;
    }
  },
};

export function resetOtherProfilesForTests(): void {
  loaded.clear();
  inFlight.clear();
}
