// Finds the pauses between spoken sentences in a stream of loudness readings.

export const SPEECH_RMS_THRESHOLD = 0.02;
export const PAUSE_SILENCE_MS = 700;
export const PAUSE_MIN_SPEECH_MS = 600;

export class SpeechPauseDetector {
  speechMs = 0;
  silenceMs = 0;

  /** Feeds one reading (RMS of samples in −1…1) taken `dtMs` after the previous one; true when a
   * pause after enough speech has just been heard. */
  feed(rms: number, dtMs: number): boolean {
    if (rms >= SPEECH_RMS_THRESHOLD) {
      this.speechMs += dtMs;
      this.silenceMs = 0;
    } else {
      this.silenceMs += dtMs;
    }
    if (this.silenceMs >= PAUSE_SILENCE_MS && this.speechMs >= PAUSE_MIN_SPEECH_MS) {
      this.speechMs = 0;
      this.silenceMs = 0;
      return true;
    }
    return false;
  }
}

/** RMS of the analyser's time-domain bytes (128 is silence). */
export function byteRms(bytes: Uint8Array): number {
  if (bytes.length === 0) return 0;
  let sum = 0;
  for (const byte of bytes) {
    const value = (byte - 128) / 128;
    sum += value * value;
  }
  return Math.sqrt(sum / bytes.length);
}
