// What speech output needs of the page: an audio context and timers. Tests put fakes in their place.

export interface SpeechDeps {
  createAudioContext(): AudioContext;
  setTimer(fn: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
}

const browser: SpeechDeps = {
  createAudioContext: () => new AudioContext(),
  setTimer: (fn, ms) => setTimeout(fn, ms),
  clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

let current: SpeechDeps = browser;

export const speechDeps = (): SpeechDeps => current;

/** Replaces some of the dependencies; answers a function that restores the previous ones. */
export function useSpeechDeps(overrides: Partial<SpeechDeps>): () => void {
  const previous = current;
  current = { ...current, ...overrides };
  return () => {
    current = previous;
  };
}
