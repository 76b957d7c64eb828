// Reading a reply aloud: its narration script is synthesised by the engine as a stream of
// "data:" lines, each carrying one encoded audio chunk; the chunks are scheduled back to back on
// one audio context. One reply speaks at a time.
import { createSignal } from "solid-js";
import { agentApi } from "../../foundation/engine";
import { getSetting } from "../../foundation/settings";
import { clearNarrationDigests, narrationDigest, NOTHING_TO_READ, type ConversationLine } from "./narrationDigest";
import { speechDeps } from "./speechDeps";

/** Chunks start no sooner than this after "now", so the first never starts in the past. */
export const SCHEDULE_LEAD_S = 0.03;
export const NO_STREAM_BODY = "TTS 流响应无 body";

export interface SpeechPlayback {
  abort: AbortController;
  context: AudioContext;
  reader: ReadableStreamDefaultReader<Uint8Array> | null;
  sources: AudioBufferSourceNode[];
  /** How many scheduled chunks have finished playing. */
  ended: number;
  /** The stream has ended; the playback lasts until its chunks have played. */
  streamDone: boolean;
}

const [speakingIdSignal, setSpeakingId] = createSignal<string | null>(null);
export const speakingId = speakingIdSignal;

let playback: SpeechPlayback | null = null;
let reportError: ((error: Error) => void) | null = null;

/** Who hears of errors after the audio started (the session page shows them as toasts). Answers
 * a function that removes this reporter again, unless another one took its place meanwhile. */
export function setSpeechErrorReporter(reporter: ((error: Error) => void) | null): () => void {
  reportError = reporter;
  return () => {
    if (reportError === reporter) reportError = null;
  };
}

export function stopSpeech(): void {
  const current = playback;
  playback = null;
  setSpeakingId(null);
  if (!current) return;
  current.abort.abort();
  void current.reader?.cancel().catch(() => undefined);
  for (const source of current.sources) {
    try {
      source.stop();
    } catch {
      // never started or already ended
    }
  }
  void current.context.close().catch(() => undefined);
}

export function clearSpeechCaches(): void {
  clearNarrationDigests();
}

function base64Bytes(text: string): ArrayBuffer {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes.buffer;
}

function chosenVoice(): string | undefined {
  const voice = getSetting<unknown>("tts.voice");
  return typeof voice === "string" && voice && voice !== "default" ? voice : undefined;
}

/** The "data:" lines of a stream, each parsed; a line split across chunks is read whole. */
async function* dataLines(reader: ReadableStreamDefaultReader<Uint8Array>): AsyncGenerator<Record<string, unknown>> {
  const decoder = new TextDecoder();
  let pending = "";
  const parse = (line: string) => {
    const text = line.replace(/\r$/, "");
    if (!text.startsWith("data:")) return null;
    const payload = text.slice(5).trim();
    if (!payload) return null;
    try {
      const value = JSON.parse(payload) as unknown;
      return value && typeof value === "object" ? (value as Record<string, unknown>) : null;
    } catch {
      return null;
    }
  };
  for (;;) {
    const { value, done } = await reader.read();
    pending += done ? decoder.decode() : decoder.decode(value, { stream: true });
    const lines = pending.split("\n");
    pending = done ? "" : lines.pop()!;
    for (const line of lines) {
      const data = parse(line);
      if (data) yield data;
    }
    if (done) return;
  }
}

function errorText(value: unknown): string {
  if (typeof value === "string") return value;
  const message = (value as { message?: unknown } | null)?.message;
  return typeof message === "string" ? message : JSON.stringify(value);
}

/** Starts speaking a reply, or stops it when it is the one speaking. Resolves once its first
 * chunk is playing; fails when nothing could be played. */
export async function toggleSpeech(id: string, text: string, conversation: readonly ConversationLine[] = []): Promise<void> {
  if (speakingId() === id) {
    stopSpeech();
    return;
  }
  stopSpeech();
  if (!text.trim()) throw new Error(NOTHING_TO_READ);
  const context = speechDeps().createAudioContext();
  const current: SpeechPlayback = { abort: new AbortController(), context, reader: null, sources: [], ended: 0, streamDone: false };
  playback = current;
  setSpeakingId(id);
  await context.resume().catch(() => undefined);
  const live = () => playback === current;

  let script = text;
  if (live()) {
    try {
      script = await narrationDigest(id, text, conversation);
    } catch {
      script = text;
    }
  }
  if (!live()) return;

  let started = false;
  let failure: unknown = null;
  let announceStart: () => void = () => {};
  const firstChunk = new Promise<void>((resolve) => (announceStart = resolve));
  const streaming = stream(current, script, () => {
    started = true;
    announceStart();
  }).then(
    () => finishWhenSilent(current),
    (error: unknown) => {
      // A stopped or replaced playback's failures (its aborted request among them) are ignored.
      if (!live()) return;
      stopSpeech();
      const reason = error instanceof Error ? error : new Error(String(error));
      if (started) reportError?.(reason);
      else failure = reason;
    },
  );
  await Promise.race([firstChunk, streaming]);
  if (failure) throw failure;
}

async function stream(current: SpeechPlayback, script: string, onStarted: () => void): Promise<void> {
  const response: Response = await agentApi.ttsSpeakStream!({ text: script, voice: chosenVoice(), signal: current.abort.signal });
  if (!response.body) throw new Error(NO_STREAM_BODY);
  const reader = response.body.getReader();
  current.reader = reader;
  let nextStart = 0;
  for await (const data of dataLines(reader)) {
    if (playback !== current) return;
    if (data.error !== undefined && data.error !== null) throw new Error(errorText(data.error));
    if (typeof data.audio_base64 !== "string") continue;
    const buffer = await current.context.decodeAudioData(base64Bytes(data.audio_base64));
    if (playback !== current) return;
    const source = current.context.createBufferSource();
    source.buffer = buffer;
    source.connect(current.context.destination);
    const at = Math.max(current.context.currentTime + SCHEDULE_LEAD_S, nextStart);
    source.addEventListener("ended", () => {
      current.ended += 1;
      settleWhenSilent(current);
    });
    source.start(at);
    nextStart = at + buffer.duration;
    current.sources.push(source);
    if (current.sources.length === 1) onStarted();
  }
}

/** Keeps the playback current until its last chunk has ended, then clears the speaking id. */
function finishWhenSilent(current: SpeechPlayback): void {
  current.streamDone = true;
  settleWhenSilent(current);
}

function settleWhenSilent(current: SpeechPlayback): void {
  if (playback === current && current.streamDone && current.ended >= current.sources.length) stopSpeech();
}
