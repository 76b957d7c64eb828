// The covers of the page's cards, shared by every mount of the page: an app's screenshot list,
// kept for ten minutes so switching tabs does not ask the marketplace again.
import { fetchScreenshots } from "../api/market";

export const COVER_TTL_MS = 600_000;

interface Entry {
  shots: string[];
  fetchedAt: number;
}

const entries = new Map<string, Entry>();
const pending = new Map<string, Promise<string[]>>();

const urlsOf = (list: unknown[]) =>
  list.map((shot) => (typeof shot === "string" ? shot : typeof shot === "object" && shot && typeof (shot as { url?: unknown }).url === "string" ? (shot as { url: string }).url : "")).filter(Boolean);

/** The app's screenshot addresses, from the cache while fresh. */
export function screenshotsOf(id: string, now = Date.now()): Promise<string[]> {
  const known = entries.get(id);
  if (known && now - known.fetchedAt < COVER_TTL_MS) return Promise.resolve(known.shots);
  let load = pending.get(id);
  if (!load) {
    load = fetchScreenshots(id)
      .then((list) => {
        const shots = urlsOf(list);
        entries.set(id, { shots, fetchedAt: Date.now() });
        return shots;
      })
      .catch(() => [] as string[])
      .finally(() => pending.delete(id));
    pending.set(id, load);
  }
  return load;
}

export const coverOf = async (id: string) => (await screenshotsOf(id))[0] ?? null;

export function invalidateCovers(id: string): void {
  entries.delete(id);
}
