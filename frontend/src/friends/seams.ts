// What the friends page reaches in its sibling pages, filled by the composition root: the voice
// recorder's WAV converter and microphone error handling (the composer's), and the daemon's
// external opener.
import { createSeam } from "../foundation/seams";

export type ExternalOutcome = { ok: true } | { ok: false; error: string; code?: string };

export interface FriendFileServices {
  /** A recording as a 16 kHz mono WAV file's bytes. */
  toWav16k(blob: Blob): Promise<Uint8Array>;
  /** Tells the user why the microphone could not be used. */
  reportMicError(error: unknown, notify: (text: string) => void): void;
  openExternal(action: "default-app" | "reveal", path: string): Promise<ExternalOutcome>;
  /** Opens a local file in the app. */
  openLocalFile(path: string): Promise<ExternalOutcome>;
}

const notFilled = (): ExternalOutcome => ({ ok: false, error: "seam_not_filled:friendFiles" });

export const friendFileSeam = createSeam<FriendFileServices>("friendFiles", "functions", "the composer's voice conversion and the daemon's opener", {
  toWav16k: () => Promise.reject(new Error("seam_not_filled:friendFiles")),
  reportMicError: (_error, notify) => notify("当前环境不支持麦克风录音"),
  openExternal: async () => notFilled(),
  openLocalFile: async () => notFilled(),
});
