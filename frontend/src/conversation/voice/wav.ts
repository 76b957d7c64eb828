// 16-bit PCM WAV: what the engine's speech recognition takes, and what the friends workspace
// sends as voice messages.

export const WAV_SAMPLE_RATE = 16_000;
const HEADER_BYTES = 44;

/** A mono 16-bit little-endian WAV of `samples` (−1…1, clamped) at `sampleRate`. */
export function encodeWav(samples: ArrayLike<number>, sampleRate: number): Uint8Array {
  const dataBytes = samples.length * 2;
  const bytes = new Uint8Array(HEADER_BYTES + dataBytes);
  const view = new DataView(bytes.buffer);
  const ascii = (offset: number, text: string) => {
    for (let i = 0; i < text.length; i += 1) bytes[offset + i] = text.charCodeAt(i);
  };
  ascii(0, "RIFF");
  view.setUint32(4, 36 + dataBytes, true);
  ascii(8, "WAVE");
  ascii(12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true); // PCM
  view.setUint16(22, 1, true); // mono
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  ascii(36, "data");
  view.setUint32(40, dataBytes, true);
  for (let i = 0; i < samples.length; i += 1) {
    const sample = Math.max(-1, Math.min(1, Number(samples[i]) || 0));
    view.setInt16(HEADER_BYTES + i * 2, sample < 0 ? sample * 32768 : sample * 32767, true);
  }
  return bytes;
}

/** The number of samples a WAV made by `encodeWav` holds. */
export function wavSampleCount(wav: Uint8Array): number {
  return Math.max(0, (wav.byteLength - HEADER_BYTES) / 2);
}

type AudioContextClass = typeof AudioContext;
type OfflineContextClass = typeof OfflineAudioContext;

/** The audio classes of the page (injectable for tests). */
export interface AudioClasses {
  AudioContext: AudioContextClass;
  OfflineAudioContext: OfflineContextClass;
}

function pageAudioClasses(): AudioClasses {
  const scope = globalThis as unknown as { AudioContext?: AudioContextClass; webkitAudioContext?: AudioContextClass; OfflineAudioContext?: OfflineContextClass };
  const Context = scope.AudioContext ?? scope.webkitAudioContext;
  if (!Context || !scope.OfflineAudioContext) throw new Error("audio_unsupported");
  return { AudioContext: Context, OfflineAudioContext: scope.OfflineAudioContext };
}

/** Decodes a recorded blob and renders it as 16 kHz mono WAV. */
export async function blobToWav16k(blob: Blob, classes: AudioClasses = pageAudioClasses()): Promise<Uint8Array> {
  const encoded = await blob.arrayBuffer();
  const decoder = new classes.AudioContext();
  let decoded: AudioBuffer;
  try {
    decoded = await decoder.decodeAudioData(encoded);
  } finally {
    void decoder.close().catch(() => undefined);
  }
  const frames = Math.max(1, Math.ceil(decoded.duration * WAV_SAMPLE_RATE));
  const offline = new classes.OfflineAudioContext(1, frames, WAV_SAMPLE_RATE);
  const source = offline.createBufferSource();
  source.buffer = decoded;
  source.connect(offline.destination);
  source.start();
  const rendered = await offline.startRendering();
  return encodeWav(rendered.getChannelData(0), WAV_SAMPLE_RATE);
}
