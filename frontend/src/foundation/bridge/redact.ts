// Links in logs and in the diagnostic ring: signed asset URLs and links carrying tokens keep
// their secrets in the query, the fragment or the user part, so those never get written.

const URL_SCHEME = /^[A-Za-z][A-Za-z0-9+.-]+:/; // two letters at least: "C:\..." is a path
const USER_INFO = /^([A-Za-z][A-Za-z0-9+.-]*:\/\/)[^/?#@]*@/;
const LINKS_IN_TEXT = /\b(?:[A-Za-z][A-Za-z0-9+.-]*:\/\/|mailto:)[^\s"'<>]+/gi;

/** A link without its query, fragment and user part; a plain path is returned unchanged. */
export function redactLink(target: string): string {
  if (!URL_SCHEME.test(target)) return target;
  const end = target.search(/[?#]/);
  const bare = end >= 0 ? target.slice(0, end) : target;
  return bare.replace(USER_INFO, "$1");
}

/** A text (an error message, say) with every link in it redacted. */
export function redactLinksInText(text: string): string {
  return text.replace(LINKS_IN_TEXT, (link) => redactLink(link));
}
