// The shell theme exchange with the daemon, so that extensions follow the theme and an extension
// can change it. A guard keeps the POST and the daemon's answering event from echoing back and
// forth within one turn of the event loop.
import { daemonUrl, readStoredString } from "../bridge";
import { setThemePreference, THEME_PREFERENCE_KEY, isThemePreference, type ThemeChangedDetail } from "./shellTheme";

export interface DaemonThemeEvent {
  type?: unknown;
  preference?: unknown;
  source?: unknown;
  [key: string]: unknown;
}

/** What the exchange needs of the daemon; the daemon client satisfies it. */
export interface ThemeDaemon {
  /** The daemon URL of a path, read anew for every request (the daemon may move ports). */
  url(path: string): string;
  /** Subscribes to the daemon's event stream; returns the unsubscribe function. */
  subscribe(listener: (event: DaemonThemeEvent) => void): () => void;
}

const DEFAULT_DAEMON: ThemeDaemon = {
  url: (path) => daemonUrl(path),
  subscribe() {
    return () => {};
  },
};

let daemon: ThemeDaemon = DEFAULT_DAEMON;

/** Replaces the daemon access; returns the previous one. */
export function useThemeDaemon(next: ThemeDaemon): ThemeDaemon {
  const previous = daemon;
  daemon = next;
  return previous;
}

type Guard = "" | "from-shell" | "from-daemon";

function nextTurn(fn: () => void): void {
  setTimeout(fn, 0);
}

async function postTheme(theme: string): Promise<void> {
  try {
    // A plain request without the local token: the theme is not a secret and the daemon accepts it
    // from any local page.
    await fetch(daemon.url("/theme"), {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ theme, source: "shell" }),
    });
  } catch (error) {
    console.debug("[theme-sync] POST /theme failed (daemon 未运行？):", error);
  }
}

export function startThemeDaemonSync(): () => void {
  let guard: Guard = "";
  let stopped = false;

  const sendFromShell = (theme: string) => {
    guard = "from-shell";
    void postTheme(theme).finally(() =>
      nextTurn(() => {
        if (guard === "from-shell") guard = "";
      }),
    );
  };

  const onThemeChanged = (event: Event) => {
    if (guard === "from-daemon") return;
    const detail = (event as CustomEvent<ThemeChangedDetail | undefined>).detail;
    const preference = typeof detail?.preference === "string" ? detail.preference : readStoredString(THEME_PREFERENCE_KEY);
    if (preference) sendFromShell(preference);
  };

  const onDaemonEvent = (event: DaemonThemeEvent) => {
    if (stopped || event?.type !== "theme.changed") return;
    if (typeof event.preference !== "string" || event.source === "shell") return;
    if (guard === "from-shell") return;
    guard = "from-daemon";
    setThemePreference(isThemePreference(event.preference) ? event.preference : "system");
    nextTurn(() => {
      if (guard === "from-daemon") guard = "";
    });
  };

  window.addEventListener("zuviThemeChanged", onThemeChanged);
  const unsubscribe = daemon.subscribe(onDaemonEvent);
  const stored = readStoredString(THEME_PREFERENCE_KEY);
  if (stored) sendFromShell(stored);

  return () => {
    stopped = true;
    window.removeEventListener("zuviThemeChanged", onThemeChanged);
    unsubscribe();
  };
}
