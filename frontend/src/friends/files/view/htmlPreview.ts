// A friend's HTML file runs only inside frames that can reach nothing. The visible frame is
// sandboxed to scripts (never the app's origin); the file's own document sits in a second frame
// inside it, both with a content policy placed first that forbids every connection. The second
// frame is there because a frame may navigate itself, and only its parent's `frame-src` stops
// that: the outer document's "frame-src 'none'" keeps the file from loading any address at all.
export const HTML_PREVIEW_SANDBOX = "allow-scripts";
export const HTML_PREVIEW_POLICY = "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data: blob:";
const OUTER_POLICY = `${HTML_PREVIEW_POLICY}; frame-src 'none'; child-src 'none'`;

const policyMeta = (policy: string) => `<meta http-equiv="Content-Security-Policy" content="${policy}">`;
const attribute = (text: string) => text.replaceAll("&", "&amp;").replaceAll('"', "&quot;").replaceAll("<", "&lt;").replaceAll(">", "&gt;");

/** The visible frame's srcdoc: the policy first, then the file (decoded as UTF-8) in its own frame. */
export function htmlPreviewDocument(bytes: Uint8Array): string {
  const file = policyMeta(HTML_PREVIEW_POLICY) + new TextDecoder("utf-8").decode(bytes);
  return (
    policyMeta(OUTER_POLICY) +
    "<style>html,body{margin:0;height:100%}iframe{display:block;border:0;width:100%;height:100%}</style>" +
    `<iframe sandbox="${HTML_PREVIEW_SANDBOX}" srcdoc="${attribute(file)}"></iframe>`
  );
}
