// A controllable prefers-color-scheme for jsdom, which has no matchMedia of its own.
type Scheme = "dark" | "light" | "none";

export interface FakeColorScheme {
  set(scheme: Scheme): void;
  restore(): void;
}

export function installColorScheme(initial: Scheme): FakeColorScheme {
  let scheme: Scheme = initial;
  const listeners = new Set<() => void>();
  const original = window.matchMedia;
  window.matchMedia = ((query: string) => ({
    get matches() {
      return query.includes(`prefers-color-scheme: ${scheme}`);
    },
    media: query,
    addEventListener: (_: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
  })) as unknown as typeof window.matchMedia;
  return {
    set(next) {
      scheme = next;
      for (const listener of [...listeners]) listener();
    },
    restore() {
      window.matchMedia = original;
    },
  };
}
