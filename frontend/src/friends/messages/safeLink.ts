// Links from cards come from other users: only a plain public https address is opened, and only
// after the user confirmed the host. Intranet-looking hosts, ports, user info, odd escapes and
// characters that parse differently in different places are all refused.
const LIMIT = 4096;
const PRIVATE_LAST_LABELS = new Set(["localhost", "local", "internal", "lan", "home", "intranet"]);
const LABEL = /^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?$/;
const LAST_LABEL = /^[A-Za-z]{2,63}$/;
// Control characters, blanks, DEL and backslashes.
const UNSAFE_CHARS = /[\u0000-\u0020\u007f-\u00a0\u1680\u2000-\u200b\u2028\u2029\u202f\u205f\u3000\ufeff\\]/;
const LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;

function safeHost(authority: string): string | null {
  const host = authority.endsWith(":443") ? authority.slice(0, -4) : authority;
  if (host.length > 253 || !/^[A-Za-z0-9.-]+$/.test(host)) return null;
  const labels = host.split(".");
  if (labels.length < 2 || !labels.every((label) => LABEL.test(label))) return null;
  const last = labels[labels.length - 1]!;
  if (!LAST_LABEL.test(last) || PRIVATE_LAST_LABELS.has(last.toLowerCase())) return null;
  return host.toLowerCase();
}

/** The host to name in the confirmation, or null when the link must not be opened. */
export function safeLinkHost(url: string): string | null {
  if (typeof url !== "string" || url.length > LIMIT || new TextEncoder().encode(url).length > LIMIT) return null;
  if (LONE_SURROGATE.test(url) || UNSAFE_CHARS.test(url)) return null;
  if (/%(?![0-9A-Fa-f]{2})/.test(url)) return null;
  if (!url.startsWith("https://")) return null;
  const authority = url.slice("https://".length).split(/[/?#]/, 1)[0]!;
  const host = safeHost(authority);
  if (!host) return null;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return null;
  }
  if (parsed.protocol !== "https:" || parsed.username || parsed.password || parsed.hostname !== host || (parsed.port !== "" && parsed.port !== "443")) return null;
  return host;
}
