// A short two-tone chime for events that want the user's attention.

let sharedContext: AudioContext | null | undefined;

function audioContext(): AudioContext | null {
  if (sharedContext !== undefined) return sharedContext;
  const Context =
    typeof window === "undefined"
      ? undefined
      : (window.AudioContext ?? (window as unknown as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext);
  try {
    sharedContext = Context ? new Context() : null;
  } catch {
    sharedContext = null;
  }
  return sharedContext;
}

function tone(context: AudioContext, frequency: number, start: number, duration: number): void {
  const oscillator = context.createOscillator();
  const gain = context.createGain();
  oscillator.type = "sine";
  oscillator.frequency.value = frequency;
  const begin = context.currentTime + start;
  const end = begin + duration;
  gain.gain.setValueAtTime(0, begin);
  gain.gain.linearRampToValueAtTime(0.12, begin + 0.012);
  gain.gain.exponentialRampToValueAtTime(0.0001, end);
  oscillator.connect(gain).connect(context.destination);
  oscillator.start(begin);
  oscillator.stop(end + 0.02);
}

export async function playAttentionChime(level = "info", signal?: AbortSignal): Promise<void> {
  if (signal?.aborted) throw new Error("event_scope_closed");
  const context = audioContext();
  if (!context) return;
  if (context.state === "suspended") {
    await context.resume();
    if (signal?.aborted) throw new Error("event_scope_closed");
  }
  if (level === "error") {
    tone(context, 392, 0, 0.22);
    tone(context, 261.6, 0.16, 0.3);
  } else {
    tone(context, 659.3, 0, 0.14);
    tone(context, 987.8, 0.1, 0.22);
  }
}
