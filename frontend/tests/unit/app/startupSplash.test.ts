import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { startPageSplash, startSplashViewPage } from "../../../src/app/startupSplash";

const SEEN = "zuvi:startup-splash-seen";
const LAST = "zuvi:last-startup-video";
const VIDEOS = [1, 2, 3, 4, 5, 6, 7].map((n) => `/startup/startup-${n}.mp4`);

class FakeElement {
  readonly classes = new Set<string>();
  removed = false;
  readonly classList = { add: (name: string) => this.classes.add(name) };
  remove() {
    this.removed = true;
  }
}

class FakeVideo extends FakeElement {
  src = "";
  muted = false;
  volume = 1;
  paused = true;
  ended = false;
  duration = Number.NaN;
  currentTime = 0;
  plays: boolean[] = [];
  /** Answers of play() in turn: true plays, false refuses. */
  answers: boolean[] = [true];
  private readonly listeners = new Map<string, Array<() => void>>();
  addEventListener(type: string, listener: () => void) {
    this.listeners.set(type, [...(this.listeners.get(type) ?? []), listener]);
  }
  fire(type: string) {
    for (const listener of this.listeners.get(type) ?? []) listener();
  }
  play() {
    const ok = this.answers.shift() ?? false;
    this.plays.push(this.muted);
    return ok ? Promise.resolve() : Promise.reject(new Error("NotAllowedError"));
  }
}

interface SplashWindow {
  ICONS_BASE_URI?: string;
  __ZUVI_STARTUP_VIDEO_SKIPPED__?: boolean;
  __ZUVI_STARTUP_VIDEO_SRC__?: string;
  __ZUVI_STARTUP_VIDEO_PROMISE__?: Promise<void>;
}

function memoryStorage(entries: Record<string, string> = {}, broken = false) {
  const map = new Map(Object.entries(entries));
  return {
    map,
    getItem: (key: string) => {
      if (broken) throw new Error("SecurityError");
      return map.get(key) ?? null;
    },
    setItem: (key: string, value: string) => {
      if (broken) throw new Error("QuotaExceededError");
      map.set(key, value);
    },
  };
}

type Invoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;

interface SplashOptions {
  storage?: ReturnType<typeof memoryStorage>;
  video?: FakeVideo | null;
  fetch?: (url: string) => Promise<unknown>;
  /** The shell bridge's invoke; none: a plain browser. */
  invoke?: Invoke;
  /** The page's query string (the splash view's page reads its clip there). */
  search?: string;
}

function splashDocument(options: SplashOptions) {
  const storage = options.storage ?? memoryStorage();
  const splash = new FakeElement();
  const loading = new FakeElement();
  const video = options.video === undefined ? new FakeVideo() : options.video;
  const frames: Array<() => void> = [];
  const revoked: string[] = [];
  const elements: Record<string, unknown> = {
    "zuvi-preload-splash": splash,
    "zuvi-preload-video": video,
    "zuvi-preload-loading": loading,
  };
  const win: SplashWindow & Record<string, unknown> = {
    localStorage: storage,
    crypto: globalThis.crypto,
    setTimeout: (fn: () => void, ms: number) => setTimeout(fn, ms),
    clearTimeout: (id: ReturnType<typeof setTimeout>) => clearTimeout(id),
    requestAnimationFrame: (fn: () => void) => frames.push(fn),
    cancelAnimationFrame: () => frames.splice(0),
    fetch: options.fetch,
    URL: { createObjectURL: () => "blob:clip", revokeObjectURL: (url: string) => revoked.push(url) },
    location: { search: options.search ?? "" },
    __ZUVI_SHELL__: options.invoke ? { core: { invoke: options.invoke } } : undefined,
  };
  const doc = { getElementById: (id: string) => elements[id] ?? null };
  return { win, doc, storage, splash, loading, video, revoked, frames };
}

function runSplash(options: SplashOptions = {}) {
  const { win, doc, storage, splash, loading, video, revoked, frames } = splashDocument(options);
  startPageSplash(win as unknown as Window & typeof globalThis, doc as unknown as Document);
  let settled = false;
  void win.__ZUVI_STARTUP_VIDEO_PROMISE__?.then(() => (settled = true));
  const runFrame = () => frames.shift()?.();
  return { win, storage, splash, loading, video, revoked, isSettled: () => settled, runFrame };
}

const flush = async () => {
  for (let i = 0; i < 5; i += 1) await Promise.resolve();
};

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("start-up splash", () => {
  it("skips at once once a splash has been seen", async () => {
    const run = runSplash({ storage: memoryStorage({ [SEEN]: "1", [LAST]: VIDEOS[2]! }) });
    await flush();
    expect(run.isSettled()).toBe(true);
    expect(run.splash.removed).toBe(true);
    expect(run.win.__ZUVI_STARTUP_VIDEO_SKIPPED__).toBe(true);
    expect(run.win.__ZUVI_STARTUP_VIDEO_SRC__).toBeUndefined();
    expect(run.win.ICONS_BASE_URI).toBe("");
    expect(run.storage.map.get(LAST)).toBe(VIDEOS[2]);
    expect(run.video!.plays).toEqual([]);
  });

  it("never repeats the last video in 200 choices and remembers each choice", () => {
    const chosen = new Set<string>();
    for (let i = 0; i < 200; i += 1) {
      const run = runSplash({ storage: memoryStorage({ [LAST]: VIDEOS[4]! }) });
      const source = run.win.__ZUVI_STARTUP_VIDEO_SRC__!;
      expect(source).not.toBe(VIDEOS[4]);
      expect(run.video!.src).toBe(source);
      expect(run.storage.map.get(LAST)).toBe(source);
      chosen.add(source);
    }
    expect([...chosen].sort()).toEqual(VIDEOS.filter((video) => video !== VIDEOS[4]));
  });

  it("counts a storage failure as not seen and still plays", async () => {
    const run = runSplash({ storage: memoryStorage({ [SEEN]: "1" }, true) });
    expect(run.win.__ZUVI_STARTUP_VIDEO_SKIPPED__).toBe(false);
    expect(VIDEOS).toContain(run.win.__ZUVI_STARTUP_VIDEO_SRC__);
    run.video!.fire("ended");
    await vi.advanceTimersByTimeAsync(650);
    expect(run.isSettled()).toBe(true);
  });

  it("shows the clip once loaded and fades out for 650 ms after it ends, remembering the splash", async () => {
    const run = runSplash();
    run.video!.fire("loadeddata");
    expect(run.video!.classes.has("is-ready")).toBe(true);
    expect(run.loading.removed).toBe(true);
    run.video!.fire("ended");
    run.video!.fire("error");
    expect(run.splash.classes.has("is-exiting")).toBe(true);
    expect(run.storage.map.get(SEEN)).toBe("1");
    expect(run.video!.volume).toBe(0);
    await vi.advanceTimersByTimeAsync(649);
    expect(run.isSettled()).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(run.isSettled()).toBe(true);
  });

  it("lets the clip's media player go once faded out, not while the splash still shows", async () => {
    const video = new FakeVideo();
    const calls: string[] = [];
    Object.assign(video, {
      pause: () => calls.push("pause"),
      removeAttribute: (name: string) => calls.push(`remove ${name}`),
      load: () => calls.push("load"),
    });
    const run = runSplash({ video });
    run.video!.fire("ended");
    await vi.advanceTimersByTimeAsync(649);
    expect(calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls).toEqual(["pause", "remove src", "load"]);
    expect(run.isSettled()).toBe(true);
  });

  it.each([
    ["plays", [true], [false], 10_000],
    ["retries muted once refused", [false, true], [false, true], 10_000],
    ["gives up after a second refusal", [false, false], [false, true], 0],
  ])("%s and ends by the 10 s limit at the latest", async (_name, answers, mutedPlays, exitAt) => {
    const video = new FakeVideo();
    video.answers = answers;
    const run = runSplash({ video });
    await flush();
    expect(video.plays).toEqual(mutedPlays);
    await vi.advanceTimersByTimeAsync(Math.max(0, exitAt - 1));
    expect(run.splash.classes.has("is-exiting")).toBe(exitAt === 0);
    await vi.advanceTimersByTimeAsync(1);
    expect(run.splash.classes.has("is-exiting")).toBe(true);
    await vi.advanceTimersByTimeAsync(650);
    expect(run.isSettled()).toBe(true);
  });

  it("retries a source that fails once from memory and ends on a second failure or a failed fetch", async () => {
    const fetched: string[] = [];
    const clip = async (url: string) => {
      fetched.push(url);
      return { ok: true, blob: async () => new Blob(["clip"]) };
    };
    const video = new FakeVideo();
    video.answers = [true, true];
    const run = runSplash({ fetch: clip, video });
    const source = run.win.__ZUVI_STARTUP_VIDEO_SRC__!;
    await flush();
    run.video!.fire("error");
    await flush();
    expect(fetched).toEqual([source]);
    expect(run.video!.src).toBe("blob:clip");
    expect(run.video!.plays).toEqual([false, false]);
    expect(run.splash.classes.has("is-exiting")).toBe(false);
    run.video!.fire("error");
    expect(run.splash.classes.has("is-exiting")).toBe(true);
    await vi.advanceTimersByTimeAsync(650);
    expect(run.isSettled()).toBe(true);
    expect(run.revoked).toEqual(["blob:clip"]);

    const missing = runSplash({ fetch: async () => ({ ok: false, status: 404 }) });
    missing.video!.fire("error");
    await flush();
    expect(missing.splash.classes.has("is-exiting")).toBe(true);
  });

  it("ends at once without a video element", async () => {
    const run = runSplash({ video: null });
    expect(run.splash.classes.has("is-exiting")).toBe(true);
    await vi.advanceTimersByTimeAsync(650);
    expect(run.isSettled()).toBe(true);
  });

  it("fades the audio over the last 1.4 s while it plays with sound", () => {
    const video = new FakeVideo();
    const run = runSplash({ video });
    Object.assign(video, { paused: false, duration: 10, currentTime: 5 });
    video.fire("playing");
    run.runFrame();
    expect(video.volume).toBe(1);
    video.currentTime = 9.3;
    run.runFrame();
    expect(video.volume).toBeCloseTo(0.5);
    video.currentTime = 10.2;
    run.runFrame();
    expect(video.volume).toBe(0);
    Object.assign(video, { muted: true, volume: 0.7, currentTime: 9.9 });
    run.runFrame();
    expect(video.volume).toBe(0.7);
  });
});

describe("start-up splash in the shell's splash view", () => {
  const calls = (answer: () => Promise<unknown>) => {
    const made: Array<{ cmd: string; args?: Record<string, unknown> }> = [];
    const invoke: Invoke = (cmd, args) => {
      made.push({ cmd, args });
      return answer();
    };
    return { made, invoke };
  };

  it("hands the chosen clip to the shell and only fades its own layer once the view's splash ended", async () => {
    let answer!: (shown: unknown) => void;
    const shell = calls(() => new Promise((resolve) => (answer = resolve)));
    const run = runSplash({ invoke: shell.invoke });
    const source = run.win.__ZUVI_STARTUP_VIDEO_SRC__!;
    expect(shell.made).toEqual([{ cmd: "plugin:startup-splash|show", args: { clip: source } }]);
    await vi.advanceTimersByTimeAsync(30_000);
    // Nothing of the clip in this page, not even past its own time limit: the view plays it.
    expect(run.video!.src).toBe("");
    expect(run.splash.classes.has("is-exiting")).toBe(false);
    expect(run.isSettled()).toBe(false);

    answer(true);
    await flush();
    expect(run.loading.removed).toBe(true);
    expect(run.splash.classes.has("is-exiting")).toBe(true);
    expect(run.storage.map.get(SEEN)).toBe("1");
    expect(run.video!.src).toBe("");
    await vi.advanceTimersByTimeAsync(649);
    expect(run.isSettled()).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(run.isSettled()).toBe(true);
  });

  it.each([
    ["the shell has no splash view", () => Promise.reject("Command plugin:startup-splash|show not found")],
    ["the view failed", () => Promise.resolve(false)],
    ["the answer is not a plain yes", () => Promise.resolve("true")],
  ])("plays the same clip in the page when %s", async (_name, answer) => {
    const run = runSplash({ invoke: calls(answer).invoke });
    await flush();
    expect(run.video!.src).toBe(run.win.__ZUVI_STARTUP_VIDEO_SRC__);
    run.video!.fire("ended");
    await vi.advanceTimersByTimeAsync(650);
    expect(run.isSettled()).toBe(true);
  });

  it("plays only one of the start-up clips and says once that it ended", async () => {
    const shell = calls(() => Promise.resolve(null));
    const view = splashDocument({ invoke: shell.invoke, search: `?clip=${encodeURIComponent(VIDEOS[3]!)}` });
    startSplashViewPage(view.win as unknown as Window & typeof globalThis, view.doc as unknown as Document);
    await flush();
    expect(view.video!.src).toBe(VIDEOS[3]);
    expect(shell.made).toEqual([]);
    view.video!.fire("ended");
    view.video!.fire("ended");
    expect(shell.made).toEqual([{ cmd: "plugin:startup-splash|ended", args: undefined }]);
    expect(view.splash.classes.has("is-exiting")).toBe(true);
    expect(view.storage.map.get(SEEN)).toBe("1");

    for (const search of ["?clip=https%3A%2F%2Fexample.com%2Fx.mp4", "?clip=%2Fstartup%2F..%2Fstartup-1.mp4", ""]) {
      const other = calls(() => Promise.reject("refused"));
      const page = splashDocument({ invoke: other.invoke, search });
      startSplashViewPage(page.win as unknown as Window & typeof globalThis, page.doc as unknown as Document);
      await flush();
      expect(page.video!.src, search).toBe("");
      expect(other.made, search).toEqual([{ cmd: "plugin:startup-splash|ended", args: undefined }]);
    }
  });
});
