// The parameters a browser sign-in hands back in the page address.
export interface HandBack {
  sessionToken: string;
  accessToken: string;
  expiresIn: number;
}

const SESSION_NAMES = ["zuvi_session", "tovu_session"];
const REMOVED = [...SESSION_NAMES, "access_token", "expires_in", "user_id"];

export function readHandBack(location: { search: string; hash: string }): HandBack | null {
  const fragment = new URLSearchParams(location.hash.replace(/^#/, ""));
  const query = new URLSearchParams(location.search);
  const pick = (names: string[]) => {
    for (const params of [fragment, query]) for (const name of names) {
      const value = params.get(name);
      if (value) return value;
    }
    return "";
  };
  const sessionToken = pick(SESSION_NAMES);
  if (!sessionToken) return null;
  const seconds = pick(["expires_in"]);
  return {
    sessionToken,
    accessToken: pick(["access_token"]),
    expiresIn: /^\d+$/.test(seconds) && Number(seconds) > 0 ? Number(seconds) : 0,
  };
}

/** The address without the hand-back parameters and fragment, or null when nothing changes. */
export function addressWithoutHandBack(location: { pathname: string; search: string; hash: string }): string | null {
  const query = new URLSearchParams(location.search);
  if (!location.hash && !SESSION_NAMES.some((name) => query.has(name))) return null;
  for (const name of REMOVED) query.delete(name);
  const rest = query.toString();
  return location.pathname + (rest ? `?${rest}` : "");
}
