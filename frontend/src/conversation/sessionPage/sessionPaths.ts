// The agent pane's session routes. Every id goes into a path URI-encoded and comes out of the
// route decoded, so an id holding "/", "?", "#", "%" or a space still names its own session
// (the router hands path segments over as they stand in the address).

export const sessionPath = (sessionId: string): string => `/session/${encodeURIComponent(sessionId)}`;

export const subagentPath = (sessionId: string, subagentId: string): string => `${sessionPath(sessionId)}/sub/${encodeURIComponent(subagentId)}`;

export const archivePath = (sessionId: string, compactionId: string): string => `${sessionPath(sessionId)}/archive/${encodeURIComponent(compactionId)}`;

/** A route parameter as the id it encodes; a segment that is no valid encoding stands as it is. */
export function routeId(segment: string | undefined): string {
  if (!segment) return "";
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}
