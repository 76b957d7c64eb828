// Microphone failures: the code of a media error, and what the composer does with a code.
import { openUrlWithFallback } from "../../foundation/bridge/openUrl";
import type { WindowPlatform } from "../../foundation/chrome/platform";

export type MicErrorCode = "mic.denied" | "mic.missing" | "mic.busy" | "mic.unavailable";

const CODE_BY_NAME: Record<string, MicErrorCode> = {
  NotAllowedError: "mic.denied",
  PermissionDeniedError: "mic.denied",
  NotFoundError: "mic.missing",
  DevicesNotFoundError: "mic.missing",
  NotReadableError: "mic.busy",
  TrackStartError: "mic.busy",
};

export function micErrorCode(error: unknown): MicErrorCode {
  const name = error && typeof error === "object" ? (error as { name?: unknown }).name : undefined;
  return (typeof name === "string" && CODE_BY_NAME[name]) || "mic.unavailable";
}

const TEXT_KEY: Record<MicErrorCode, string> = {
  "mic.denied": "session.micDenied",
  "mic.missing": "session.micMissing",
  "mic.busy": "session.micBusy",
  "mic.unavailable": "session.micUnavailable",
};

const PRIVACY_SETTINGS: Partial<Record<WindowPlatform, { url: string; opened: string; help: string }>> = {
  windows: { url: "ms-settings:privacy-microphone", opened: "session.micSettingsOpened", help: "session.micWindowsHelp" },
  macos: {
    url: "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone",
    opened: "session.micMacSettingsOpened",
    help: "session.micMacHelp",
  },
};

export interface MicErrorHandlerOptions {
  translate: (key: string) => string;
  notify: (text: string) => void;
  /** Puts a help text into the composer. */
  appendHelp: (text: string) => void;
  platform: WindowPlatform;
  /** Opens a system settings page; true when the system opener took it. */
  openSettings?: (url: string) => Promise<boolean>;
}

const openThroughSystem = async (url: string) => (await openUrlWithFallback(url, { kind: "path" })) === "system";

export class MicErrorHandler {
  private disposed = false;
  private denialRunning = false;

  constructor(private readonly options: MicErrorHandlerOptions) {}

  /** Handles an error code of `micErrorCode`, or shows any other message as it is. */
  async handle(codeOrMessage: string): Promise<void> {
    if (this.disposed) return;
    const { translate, notify } = this.options;
    const settings = PRIVACY_SETTINGS[this.options.platform];
    if (codeOrMessage !== "mic.denied" || !settings) {
      const key = TEXT_KEY[codeOrMessage as MicErrorCode];
      notify(key ? translate(key) : codeOrMessage);
      return;
    }
    if (this.denialRunning) return;
    this.denialRunning = true;
    try {
      let opened = false;
      try {
        opened = await (this.options.openSettings ?? openThroughSystem)(settings.url);
      } catch {
        opened = false;
      }
      if (this.disposed) return;
      if (opened) notify(translate(settings.opened));
      else this.options.appendHelp(translate(settings.help));
    } finally {
      this.denialRunning = false;
    }
  }

  dispose(): void {
    this.disposed = true;
  }
}
