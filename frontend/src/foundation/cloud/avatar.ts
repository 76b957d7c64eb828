// Avatar addresses of account answers point at the account service's public avatar path.
import { accountApiBaseUrl, readStoredString, writeStoredString } from "../bridge";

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

/** Raises the stored avatar version after the user changed the avatar. */
export function bumpAvatarVersion(): void {
  writeStoredString(AVATAR_VERSION_KEY, String(avatarVersion() + 1));
}

// A blank, a backslash or a control character lets one address read differently to different parsers.
const UNSAFE_AVATAR_CHARS = /[\s\\\u0000-\u001f\u007f]/;

/**
 * The avatar address to load, or null for one not to load: avatars come from other users, so only
 * https addresses (or http ones of the account service itself) without user info are fetched,
 * resolved against the account service; "//host" addresses are refused as they borrow the scheme.
 */
export function checkedAvatarUrl(url: unknown): string | null {
  if (typeof url !== "string" || url.trim() === "" || url.startsWith("//") || UNSAFE_AVATAR_CHARS.test(url)) return null;
  let base: URL;
  let parsed: URL;
  try {
    base = new URL(accountApiBaseUrl());
    parsed = new URL(url, base);
  } catch {
    return null;
  }
  if (parsed.username || parsed.password) return null;
  const sameOrigin = parsed.origin === base.origin;
  if (parsed.protocol !== "https:" && !(parsed.protocol === "http:" && sameOrigin)) return null;
  return versionedAvatarUrl(parsed.href);
}
