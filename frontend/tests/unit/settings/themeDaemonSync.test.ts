// @vitest-environment jsdom
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { setThemePreference, THEME_PREFERENCE_KEY } from "../../../src/foundation/settings/shellTheme";
import { startThemeDaemonSync, useThemeDaemon, type DaemonThemeEvent, type ThemeDaemon } from "../../../src/foundation/settings/themeDaemonSync";
import { startRecordingServer, type RecordingServer } from "../support/recordingServer";

let daemon: RecordingServer;
let emit: (event: DaemonThemeEvent) => void = () => {};
let previous: ThemeDaemon;
let stop: () => void = () => {};

beforeAll(async () => {
  daemon = await startRecordingServer();
});
afterAll(() => daemon.close());

beforeEach(() => {
  localStorage.clear();
  daemon.requests.length = 0;
  previous = useThemeDaemon({
    url: (path) => daemon.url + path,
    subscribe(listener) {
      emit = listener;
      return () => (emit = () => {});
    },
  });
});

afterEach(() => {
  stop();
  useThemeDaemon(previous);
});

const pause = (ms: number) => new Promise((ok) => setTimeout(ok, ms));

// Waits until `count` POSTs have reached the daemon and their answers have been taken in.
async function settle(count = daemon.requests.length): Promise<void> {
  await vi.waitFor(() => expect(daemon.requests.length).toBeGreaterThanOrEqual(count));
  await pause(30);
}

const posted = () => daemon.requests.map((request) => [request.method, request.path, request.body]);

describe("theme exchange with the daemon", () => {
  it("posts the stored preference at start and every local change, without the local token", async () => {
    localStorage.setItem(THEME_PREFERENCE_KEY, "light");
    stop = startThemeDaemonSync();
    await settle(1);
    setThemePreference("high-contrast");
    await settle(2);
    expect(posted()).toEqual([
      ["POST", "/theme", { theme: "light", source: "shell" }],
      ["POST", "/theme", { theme: "high-contrast", source: "shell" }],
    ]);
    expect(daemon.requests[0]?.headers["x-zuvi-local-token"]).toBeUndefined();
  });

  it("applies an extension's change without posting it back and ignores its own echo", async () => {
    stop = startThemeDaemonSync();
    emit({ type: "theme.changed", preference: "dark", source: "shell" });
    emit({ type: "theme.changed", preference: 7, source: "extension" });
    expect(localStorage.getItem(THEME_PREFERENCE_KEY)).toBeNull();
    emit({ type: "theme.changed", preference: "eye-care", source: "extension" });
    expect(localStorage.getItem(THEME_PREFERENCE_KEY)).toBe("eye-care");
    expect(document.documentElement.getAttribute("data-zuvi-theme")).toBe("light");
    await pause(50);
    expect(posted()).toEqual([]);
    emit({ type: "theme.changed", preference: "sepia", source: "extension" });
    expect(localStorage.getItem(THEME_PREFERENCE_KEY)).toBe("system");
  });

  it("ignores the daemon while its own POST is under way", async () => {
    stop = startThemeDaemonSync();
    setThemePreference("dark");
    emit({ type: "theme.changed", preference: "light", source: "extension" });
    expect(localStorage.getItem(THEME_PREFERENCE_KEY)).toBe("dark");
    await settle(1);
    // Once the answer has been taken in the daemon is heard again; on a loaded machine that can
    // take a moment after the request arrived, so keep telling until it is.
    await vi.waitFor(() => {
      emit({ type: "theme.changed", preference: "light", source: "extension" });
      expect(localStorage.getItem(THEME_PREFERENCE_KEY)).toBe("light");
    });
  });

  it("shrugs off a daemon that is not running", async () => {
    const debug = vi.spyOn(console, "debug").mockImplementation(() => {});
    useThemeDaemon({ url: (path) => "http://127.0.0.1:1" + path, subscribe: () => () => {} });
    stop = startThemeDaemonSync();
    setThemePreference("dark");
    await vi.waitFor(() => expect(debug).toHaveBeenCalledWith("[theme-sync] POST /theme failed (daemon 未运行？):", expect.anything()));
    debug.mockRestore();
  });
});
