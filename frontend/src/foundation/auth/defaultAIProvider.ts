// Hands the default AI provider description to an embedding editor host, when the page runs
// inside one that offers its messaging function. The desktop application has no such host.
interface EditorHostApi {
  postMessage(message: unknown): void;
}

declare global {
  interface Window {
    acquireVsCodeApi?: () => EditorHostApi;
  }
}

// The host's function may be called only once per page, so its answer is kept.
let hostApi: EditorHostApi | null | undefined;

function editorHost(): EditorHostApi | null {
  if (hostApi !== undefined) return hostApi;
  const acquire = typeof window === "undefined" ? undefined : window.acquireVsCodeApi;
  hostApi = typeof acquire === "function" ? acquire() : null;
  return hostApi;
}

export function applyDefaultAIProvider(provider: unknown): void {
  try {
    editorHost()?.postMessage({ type: "applyDefaultAIProvider", provider });
  } catch (error) {
    console.warn("[Zuvi] failed to apply default AI provider:", error);
  }
}
