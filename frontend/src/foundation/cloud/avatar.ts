// Avatar addresses of account answers point at the account service's public avatar path.
import { accountApiBaseUrl } from "../bridge";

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
