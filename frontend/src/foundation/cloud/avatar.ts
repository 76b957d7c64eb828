// Avatar addresses of account answers point at the account service's public avatar path.
import { accountApiBaseUrl, readStoredString } from "../bridge";

const AVATAR_FILE = /\/avatars\/(\d+)\.(?:jpe?g|png|webp)(?:[?#].*)?$/i;

export function normalizeAvatar<T extends { avatar?: unknown }>(profile: T): T {
  const avatar = profile?.avatar;
  if (typeof avatar !== "string") return profile;
  let path: string | null = null;
  if (avatar.startsWith("/api/")) path = avatar;
  else {
    const match = AVATAR_FILE.exec(avatar);
    if (match) path = `/api/v1/public/users/${match[1]}/avatar`;
  }
  return path === null ? profile : { ...profile, avatar: accountApiBaseUrl() + path };
}

/** The stored avatar version: raised each time the user's avatar changes. */
export const AVATAR_VERSION_KEY = "zuvi:avatar-version";

function avatarVersion(): number {
  const stored = Number(readStoredString(AVATAR_VERSION_KEY));
  return Number.isFinite(stored) && stored > 0 ? Math.floor(stored) : 0;
}

/**
 * An avatar address carrying the stored version as its "v" parameter (replacing an older one),
 * so an avatar the user changed is fetched again instead of served from the cache.
 */
export function versionedAvatarUrl(url: string): string {
  const version = avatarVersion();
  if (version === 0) return url;
  const [beforeHash, hash] = url.split(/(?=#)/, 2) as [string, string | undefined];
  const [base, query = ""] = beforeHash.split("?", 2) as [string, string | undefined];
  const kept = query.split("&").filter((part) => part !== "" && !/^v=\d+$/.test(part));
  return `${base}?${[...kept, `v=${version}`].join("&")}${hash ?? ""}`;
}
