// Hold-to-talk dictation: while the button is held, audio is recorded in segments cut at pauses;
// each segment becomes 16 kHz mono WAV and is transcribed by the engine, strictly in recording
// order, so the texts reach the composer in the order they were spoken.
import { createSignal } from "solid-js";
import { expectOwnMediaRequest } from "../../foundation/bridge";
import { agentApi } from "../../foundation/engine";
import { micErrorCode } from "./micErrors";
import { byteRms, SpeechPauseDetector } from "./pauseDetector";
import { blobToWav16k, wavSampleCount } from "./wav";

export type VoiceState = "idle" | "recording" | "transcribing";

/** A press shorter than this is a tap and records nothing. */
export const TAP_MS = 400;
/** A segment that cannot be decoded is noise below this size, and an error above it. */
export const NOISE_BLOB_BYTES = 8192;
/** Segments shorter than 0.4 s at 16 kHz are not worth transcribing. */
export const MIN_SEGMENT_SAMPLES = 6400;
const RECORDER_SLICE_MS = 250;
const ANALYSER_FFT_SIZE = 512;

/** What the controller needs of the page; the defaults are the browser's own. */
export interface VoiceInputDeps {
  getUserMedia(constraints: MediaStreamConstraints): Promise<MediaStream>;
  createAudioContext(): AudioContext;
  createRecorder(stream: MediaStream): MediaRecorder;
  requestFrame(callback: () => void): number;
  cancelFrame(handle: number): void;
  now(): number;
  toWav(blob: Blob): Promise<Uint8Array>;
  transcribe(wav: Uint8Array): Promise<unknown>;
}

function browserDeps(): VoiceInputDeps {
  return {
    getUserMedia: (constraints) => {
      // The shell lets the page's own microphone request through without asking the user.
      expectOwnMediaRequest("microphone");
      return navigator.mediaDevices.getUserMedia(constraints);
    },
    createAudioContext: () => new AudioContext(),
    createRecorder: (stream) => new MediaRecorder(stream),
    requestFrame: (callback) => requestAnimationFrame(callback),
    cancelFrame: (handle) => cancelAnimationFrame(handle),
    now: () => performance.now(),
    toWav: (blob) => blobToWav16k(blob),
    transcribe: (wav) => agentApi.asrTranscribe!(wav),
  };
}

export interface VoiceInputCallbacks {
  onText(text: string): void;
  /** A microphone error code ("mic.denied", …) or a transcription error's message. */
  onError(codeOrMessage: string): void;
}

interface Segment {
  recorder: MediaRecorder;
  chunks: Blob[];
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export class VoiceInput {
  private readonly deps: VoiceInputDeps;
  private readonly stateSignal = createSignal<VoiceState>("idle");
  private readonly levelSignal = createSignal(0);

  private stream: MediaStream | null = null;
  private context: AudioContext | null = null;
  private frame: number | null = null;
  private segment: Segment | null = null;
  private chain: Promise<void> = Promise.resolve();
  private generation = 0;
  private holding = false;
  private starting = false;
  private cancelled = false;
  private final = false;
  private pressedAt = 0;

  constructor(
    private readonly callbacks: VoiceInputCallbacks,
    deps: Partial<VoiceInputDeps> = {},
  ) {
    this.deps = { ...browserDeps(), ...deps };
  }

  readonly state = () => this.stateSignal[0]();
  /** The current loudness, 0…1, for the level meter. */
  readonly level = () => this.levelSignal[0]();
  private setState = (state: VoiceState) => this.stateSignal[1](state);
  private setLevel = (level: number) => this.levelSignal[1](level);

  async beginHold(): Promise<void> {
    if (this.state() !== "idle" || this.starting) return;
    const generation = ++this.generation;
    this.holding = true;
    this.starting = true;
    this.pressedAt = this.deps.now();
    try {
      let stream: MediaStream;
      try {
        stream = await this.deps.getUserMedia({ audio: true });
      } catch (error) {
        if (generation === this.generation) this.callbacks.onError(micErrorCode(error));
        return;
      }
      if (generation !== this.generation || !this.holding) {
        stopTracks(stream);
        return;
      }
      this.startRecording(stream);
    } finally {
      // A start that ends in the current generation always clears the flag, also when the
      // button was released before the microphone answered: otherwise no later press would start.
      if (generation === this.generation) this.starting = false;
    }
    if (generation === this.generation && !this.holding) this.cancel();
  }

  async endHold(): Promise<void> {
    this.holding = false;
    if (this.state() !== "recording") return;
    if (this.deps.now() - this.pressedAt < TAP_MS) {
      this.cancel();
      return;
    }
    const generation = this.generation;
    this.setState("transcribing");
    this.final = true;
    this.cutSegment();
    await this.chain;
    if (generation !== this.generation) return;
    this.release();
    this.setState("idle");
  }

  /** Drops everything, including transcriptions still running (pointer cancel, unmount). */
  cancel(): void {
    this.generation += 1;
    this.starting = false;
    this.holding = false;
    this.cancelled = true;
    const segment = this.segment;
    this.segment = null;
    if (segment && segment.recorder.state !== "inactive") {
      try {
        segment.recorder.stop();
      } catch {
        // already stopped
      }
    }
    this.release();
    this.setState("idle");
  }

  private startRecording(stream: MediaStream): void {
    this.stream = stream;
    this.cancelled = false;
    this.final = false;
    this.chain = Promise.resolve();
    const detector = new SpeechPauseDetector();
    const context = this.deps.createAudioContext();
    this.context = context;
    const analyser = context.createAnalyser();
    analyser.fftSize = ANALYSER_FFT_SIZE;
    context.createMediaStreamSource(stream).connect(analyser);
    const bytes = new Uint8Array(analyser.fftSize);
    let last = this.deps.now();
    const tick = () => {
      analyser.getByteTimeDomainData(bytes);
      const rms = byteRms(bytes);
      this.setLevel(Math.min(1, rms * 3));
      const now = this.deps.now();
      if (detector.feed(rms, now - last)) this.cutSegment();
      last = now;
      this.frame = this.deps.requestFrame(tick);
    };
    this.frame = this.deps.requestFrame(tick);
    this.startSegment();
    this.setState("recording");
  }

  private startSegment(): void {
    if (!this.stream) return;
    const recorder = this.deps.createRecorder(this.stream);
    const segment: Segment = { recorder, chunks: [] };
    recorder.ondataavailable = (event) => {
      if (event.data && event.data.size > 0) segment.chunks.push(event.data);
    };
    recorder.start(RECORDER_SLICE_MS);
    this.segment = segment;
  }

  /** Stops the current segment, starts the next one (unless this is the last) and queues the
   * stopped one's transcription behind the earlier ones. */
  private cutSegment(): void {
    const segment = this.segment;
    this.segment = null;
    if (!segment) return;
    const recorded = new Promise<Blob>((resolve) => {
      const collect = () => resolve(new Blob(segment.chunks, { type: segment.recorder.mimeType || "audio/webm" }));
      // A recorder that already stopped by itself (its track ended) fires no second stop event.
      if (segment.recorder.state === "inactive") return collect();
      segment.recorder.onstop = collect;
      segment.recorder.stop();
    });
    if (!this.final) this.startSegment();
    const generation = this.generation;
    const live = () => generation === this.generation && !this.cancelled;
    this.chain = this.chain.then(async () => {
      try {
        const blob = await recorded;
        if (!live() || blob.size === 0) return;
        let wav: Uint8Array;
        try {
          wav = await this.deps.toWav(blob);
        } catch (error) {
          if (blob.size >= NOISE_BLOB_BYTES) throw error;
          return;
        }
        if (wavSampleCount(wav) < MIN_SEGMENT_SAMPLES || !live()) return;
        const answer = await this.deps.transcribe(wav);
        const text = (answer as { text?: unknown } | null)?.text;
        if (live() && typeof text === "string" && text.trim()) this.callbacks.onText(text.trim());
      } catch (error) {
        if (live()) this.callbacks.onError(messageOf(error));
      }
    });
  }

  private release(): void {
    if (this.frame !== null) this.deps.cancelFrame(this.frame);
    this.frame = null;
    if (this.stream) stopTracks(this.stream);
    this.stream = null;
    void this.context?.close().catch(() => undefined);
    this.context = null;
    this.setLevel(0);
  }
}

function stopTracks(stream: MediaStream): void {
  for (const track of stream.getTracks()) track.stop();
}
