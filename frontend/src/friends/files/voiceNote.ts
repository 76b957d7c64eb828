// The composer's voice-note recorder: microphone, level meter, 250 ms slices, a 120 s limit, and
// on done a 16 kHz WAV (or the recording in its own type when conversion fails) added to the
// message's files. Its texts are Chinese only.
import { createSignal, onCleanup } from "solid-js";
import { friendFileSeam } from "../seams";

export const VOICE_TYPES = ["audio/webm;codecs=opus", "audio/webm", "audio/ogg;codecs=opus", "audio/mp4"] as const;
export const VOICE_SLICE_MS = 250;
export const VOICE_LIMIT_MS = 120_000;
export const VOICE_MIN_MS = 350;
export const VOICE_MIN_BYTES = 256;
const ELAPSED_EVERY_MS = 300;
const LEVEL_SAMPLES = 512;

export const VOICE_TEXTS = {
  unsupported: "当前环境不支持麦克风录音",
  cancel: "取消录音",
  done: "完成并附带语音",
  doneLabel: "完成",
  processing: "处理语音...",
  tooShort: "录音时间太短，已取消",
  failed: "语音录制失败",
  record: "录制语音消息",
  disabled: "当前暂不可发送语音",
} as const;

const two = (n: number) => String(n).padStart(2, "0");

/** "voice-" + local date and time as YYYYMMDD-HHMMSS + "." + extension. */
export function voiceFileName(at: Date, extension: string): string {
  const date = `${at.getFullYear()}${two(at.getMonth() + 1)}${two(at.getDate())}`;
  const time = `${two(at.getHours())}${two(at.getMinutes())}${two(at.getSeconds())}`;
  return `voice-${date}-${time}.${extension}`;
}

/** The extension a recording keeps when it cannot become WAV. */
export function recordingExtension(type: string): string {
  if (type.includes("ogg")) return "ogg";
  if (type.includes("mp4")) return "m4a";
  return "weba";
}

export function elapsedText(ms: number): string {
  const seconds = Math.floor(ms / 1000);
  return `${Math.floor(seconds / 60)}:${two(seconds % 60)}`;
}

export interface VoiceNoteDeps {
  /** Adds the finished file to the message; false when the composer refused it. */
  add(file: File): void;
  notify(text: string): void;
}

export function createVoiceNote(deps: VoiceNoteDeps) {
  const [phase, setPhase] = createSignal<"idle" | "starting" | "recording" | "processing">("idle");
  const [level, setLevel] = createSignal(0);
  const [elapsed, setElapsed] = createSignal(0);
  let stream: MediaStream | null = null;
  let recorder: MediaRecorder | null = null;
  let audio: AudioContext | null = null;
  let chunks: Blob[] = [];
  let startedAt = 0;
  let meterFrame = 0;
  let clock: ReturnType<typeof setInterval> | undefined;
  let limit: ReturnType<typeof setTimeout> | undefined;
  let stopped: Promise<Blob> | null = null;

  function release(): void {
    cancelAnimationFrame(meterFrame);
    clearInterval(clock);
    clearTimeout(limit);
    for (const track of stream?.getTracks() ?? []) track.stop();
    void audio?.close().catch(() => undefined);
    stream = null;
    audio = null;
    recorder = null;
    setLevel(0);
  }

  function meter(source: MediaStream): void {
    try {
      audio = new AudioContext();
      void audio.resume().catch(() => undefined);
      const analyser = audio.createAnalyser();
      analyser.fftSize = LEVEL_SAMPLES;
      audio.createMediaStreamSource(source).connect(analyser);
      const samples = new Float32Array(LEVEL_SAMPLES);
      const tick = () => {
        analyser.getFloatTimeDomainData(samples);
        let sum = 0;
        for (const sample of samples) sum += sample * sample;
        setLevel(Math.min(1, Math.sqrt(sum / samples.length) * 3.2));
        meterFrame = requestAnimationFrame(tick);
      };
      tick();
    } catch {
      // The meter is a courtesy; recording goes on without it.
    }
  }

  async function start(): Promise<void> {
    if (phase() !== "idle") return;
    const type = typeof MediaRecorder === "undefined" ? undefined : VOICE_TYPES.find((candidate) => MediaRecorder.isTypeSupported(candidate));
    if (!navigator.mediaDevices?.getUserMedia || typeof MediaRecorder === "undefined") return deps.notify(VOICE_TEXTS.unsupported);
    setPhase("starting");
    try {
      stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    } catch (error) {
      setPhase("idle");
      friendFileSeam.get().reportMicError(error, deps.notify);
      return;
    }
    if (phase() !== "starting") return release();
    chunks = [];
    const active = new MediaRecorder(stream, type ? { mimeType: type } : undefined);
    recorder = active;
    active.ondataavailable = (event) => {
      if (event.data.size > 0) chunks.push(event.data);
    };
    stopped = new Promise((resolve) => {
      active.onstop = () => resolve(new Blob(chunks, { type: active.mimeType || type || "audio/webm" }));
    });
    meter(stream);
    startedAt = Date.now();
    setElapsed(0);
    active.start(VOICE_SLICE_MS);
    setPhase("recording");
    clock = setInterval(() => setElapsed(Date.now() - startedAt), ELAPSED_EVERY_MS);
    limit = setTimeout(() => void finish(), VOICE_LIMIT_MS);
  }

  async function stop(): Promise<{ blob: Blob; duration: number } | null> {
    const active = recorder;
    const done = stopped;
    const duration = Date.now() - startedAt;
    if (!active || !done) return null;
    if (active.state !== "inactive") active.stop();
    const blob = await done;
    release();
    return { blob, duration };
  }

  function cancel(): void {
    if (phase() === "starting") return void setPhase("idle");
    void stop().finally(() => setPhase("idle"));
  }

  async function finish(): Promise<void> {
    if (phase() !== "recording") return;
    setPhase("processing");
    try {
      const recorded = await stop();
      if (!recorded) return;
      const { blob, duration } = recorded;
      if (duration < VOICE_MIN_MS || blob.size < VOICE_MIN_BYTES) return deps.notify(VOICE_TEXTS.tooShort);
      const at = new Date();
      let file: File;
      try {
        const wav = await friendFileSeam.get().toWav16k(blob);
        file = new File([wav as BlobPart], voiceFileName(at, "wav"), { type: "audio/wav" });
      } catch {
        file = new File([blob], voiceFileName(at, recordingExtension(blob.type)), { type: blob.type });
      }
      deps.add(file);
    } catch (error) {
      deps.notify(error instanceof Error && error.message ? error.message : VOICE_TEXTS.failed);
    } finally {
      setPhase("idle");
    }
  }

  onCleanup(() => {
    if (recorder && recorder.state !== "inactive") recorder.stop();
    release();
  });

  return { phase, level, elapsed, start, cancel, finish };
}
