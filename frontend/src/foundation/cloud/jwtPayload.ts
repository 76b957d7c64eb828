// The claims of a JSON web token, read without checking its signature: the shell only uses them
// to tell accounts apart, never to trust a caller.

/** The payload object of `token` ("header.payload.signature", base64url), or null. */
export function decodeJwtPayload(token: string | null | undefined): Record<string, unknown> | null {
  const segment = token?.split(".")[1];
  if (!segment) return null;
  try {
    const base64 = segment.replace(/-/g, "+").replace(/_/g, "/");
    const binary = atob(base64 + "=".repeat((4 - (base64.length % 4)) % 4));
    const payload: unknown = JSON.parse(new TextDecoder().decode(Uint8Array.from(binary, (c) => c.charCodeAt(0))));
    return payload && typeof payload === "object" && !Array.isArray(payload) ? (payload as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}
