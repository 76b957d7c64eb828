// A friend's HTML file runs only inside a frame that can reach nothing: the sandbox allows scripts
// but not the app's origin, and a content policy placed first in the document forbids every
// connection, so its script can talk to no app, daemon or network.
export const HTML_PREVIEW_SANDBOX = "allow-scripts";
export const HTML_PREVIEW_POLICY = "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data: blob:";

/** The frame's srcdoc: the policy first, then the file decoded as UTF-8. */
export function htmlPreviewDocument(bytes: Uint8Array): string {
  const text = new TextDecoder("utf-8").decode(bytes);
  return `<meta http-equiv="Content-Security-Policy" content="${HTML_PREVIEW_POLICY}">${text}`;
}
