import { describeError, recordDiagnosticEvent } from "./diagnostics";
import { redactLinksInText } from "./redact";
import { openUrlInShell } from "./wrappers";

export interface AppOpenResult {
  ok: boolean;
  error?: string;
}

export interface OpenUrlOptions {
  app?: () => Promise<AppOpenResult> | AppOpenResult;
  appOrder?: "fallback" | "first";
  kind?: "path" | "mailto" | "link";
  onAppFailure?: (message: string) => void;
}

export type OpenUrlOutcome = "app" | "system" | "failed";

async function tryApp(options: OpenUrlOptions): Promise<boolean> {
  if (!options.app) return false;
  try {
    const result = await options.app();
    if (result?.ok) return true;
    options.onAppFailure?.(result?.error || "unknown");
  } catch (error) {
    options.onAppFailure?.(describeError(error, "App open failed"));
  }
  return false;
}

/** Opens a link inside the app, through the shell or in the browser, in that order of choice. */
export async function openUrlWithFallback(url: string, options: OpenUrlOptions = {}): Promise<OpenUrlOutcome> {
  const appLast = options.appOrder === "fallback";
  if (!appLast && (await tryApp(options))) return "app";
  if (await openUrlInShell(url)) return "system";
  if (appLast && (await tryApp(options))) return "app";
  if (options.kind === "path") return "failed";
  if (options.kind === "mailto") {
    window.location.href = url;
    return "system";
  }
  let opened: Window | null = null;
  try {
    opened = window.open("", "_blank");
    if (!opened) return "failed";
    opened.opener = null;
    const meta = opened.document.createElement("meta");
    meta.name = "referrer";
    meta.content = "no-referrer";
    opened.document.head.appendChild(meta);
    opened.location.replace(url);
    return "system";
  } catch (error) {
    try {
      opened?.close();
    } catch {
      // already gone
    }
    recordDiagnosticEvent(redactLinksInText(describeError(error, "browser open failed")));
    return "failed";
  }
}
