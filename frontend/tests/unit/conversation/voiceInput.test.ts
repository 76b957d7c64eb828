// Voice input: the WAV encoding, pause detection and error mapping, and the hold-to-talk
// controller with a fake microphone, recorder and clock against the fake engine's recognition.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { resetDesktopRuntimeForTests } from "../../../src/foundation/bridge";
import { agentApi } from "../../../src/foundation/engine";
import { MicErrorHandler, micErrorCode } from "../../../src/conversation/voice/micErrors";
import { SpeechPauseDetector } from "../../../src/conversation/voice/pauseDetector";
import { VoiceInput, type VoiceInputDeps } from "../../../src/conversation/voice/voiceInput";
import { encodeWav } from "../../../src/conversation/voice/wav";
import { startFakeServices, type FakeServices } from "../../support/fakeServices";
import { until } from "../../support/manualClock";

const host = globalThis as unknown as { window?: unknown; __ZUVI_DESKTOP__?: unknown };
let fakes: FakeServices;

beforeAll(async () => {
  fakes = await startFakeServices(["engine"]);
});
afterAll(() => fakes?.stop());
beforeEach(async () => {
  host.window = globalThis;
  host.__ZUVI_DESKTOP__ = { engineUrl: fakes.addresses.engine!.url };
  resetDesktopRuntimeForTests();
  await fakes.control("engine", "reset", {});
});

const asrPosts = async () => (await fakes.requests("engine")).filter((r) => r.method === "POST" && r.path === "/agent/asr");

describe("encodeWav", () => {
  it("writes the 44-byte header and clamped little-endian samples", () => {
    const wav = encodeWav([-1, 0, 1], 16000);
    const expected = [
      ..."RIFF".split("").map((c) => c.charCodeAt(0)), 42, 0, 0, 0,
      ..."WAVE".split("").map((c) => c.charCodeAt(0)),
      ..."fmt ".split("").map((c) => c.charCodeAt(0)), 16, 0, 0, 0,
      1, 0, 1, 0, 0x80, 0x3e, 0, 0, 0x00, 0x7d, 0, 0, 2, 0, 16, 0,
      ..."data".split("").map((c) => c.charCodeAt(0)), 6, 0, 0, 0,
      0x00, 0x80, 0x00, 0x00, 0xff, 0x7f,
    ];
    expect([...wav]).toEqual(expected);
    expect([...encodeWav([-7, 3], 8000).slice(44)]).toEqual([0x00, 0x80, 0xff, 0x7f]);
  });
});

describe("pause detection and error codes", () => {
  it.each([
    // [readings (rms, dt)], pause reported at the last one?
    [[[0.05, 600], [0.0, 700]], true],
    [[[0.05, 599], [0.0, 700]], false], // not enough speech
    [[[0.05, 600], [0.0, 699]], false], // not silent long enough
    [[[0.02, 600], [0.019, 700]], true], // the threshold counts as speech
    [[[0.05, 600], [0.0, 400], [0.05, 10], [0.0, 400]], false], // speech in between resets the silence
  ] as Array<[Array<[number, number]>, boolean]>)("readings %j give a pause: %s", (readings, pause) => {
    const detector = new SpeechPauseDetector();
    const results = readings.map(([rms, dt]) => detector.feed(rms, dt));
    expect(results.at(-1)).toBe(pause);
    if (pause) expect([detector.speechMs, detector.silenceMs]).toEqual([0, 0]);
  });

  it.each([
    ["NotAllowedError", "mic.denied"],
    ["PermissionDeniedError", "mic.denied"],
    ["NotFoundError", "mic.missing"],
    ["DevicesNotFoundError", "mic.missing"],
    ["NotReadableError", "mic.busy"],
    ["TrackStartError", "mic.busy"],
    ["AbortError", "mic.unavailable"],
  ])("%s is %s", (name, code) => {
    expect(micErrorCode(Object.assign(new Error("x"), { name }))).toBe(code);
  });
  it("anything that is no media error is unavailable", () => expect(micErrorCode("boom")).toBe("mic.unavailable"));

  it("a denial on Linux is only notified; on Windows the settings open or the help goes into the composer", async () => {
    const run = async (platform: "linux" | "windows" | "macos", opened: boolean, code = "mic.denied") => {
      const log: string[] = [];
      const handler = new MicErrorHandler({
        translate: (key) => key,
        notify: (text) => log.push(`notify ${text}`),
        appendHelp: (text) => log.push(`help ${text}`),
        platform,
        openSettings: async (url) => (log.push(`open ${url}`), opened),
      });
      await handler.handle(code);
      return log;
    };
    expect(await run("linux", true)).toEqual(["notify session.micDenied"]);
    expect(await run("windows", true)).toEqual(["open ms-settings:privacy-microphone", "notify session.micSettingsOpened"]);
    expect(await run("windows", false)).toEqual(["open ms-settings:privacy-microphone", "help session.micWindowsHelp"]);
    expect(await run("macos", false)).toEqual([
      "open x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone",
      "help session.micMacHelp",
    ]);
    expect(await run("windows", true, "mic.busy")).toEqual(["notify session.micBusy"]);
    expect(await run("windows", true, "引擎说：配额已用完")).toEqual(["notify 引擎说：配额已用完"]);
  });
});

/** A microphone, analyser, recorder and clock that the test moves by hand. A recorder's blob
 * says how many 16 kHz samples it holds, by the time it ran. */
function fakeMedia() {
  let now = 0;
  let loud = false;
  let frameCallback: (() => void) | null = null;
  const permission: Array<{ resolve: (stream: MediaStream) => void; reject: (error: unknown) => void }> = [];
  const stopped: string[] = [];
  let streams = 0;

  const makeStream = () => {
    const id = `stream-${++streams}`;
    return { getTracks: () => [{ stop: () => stopped.push(id) }] } as unknown as MediaStream;
  };

  class Recorder {
    state: "inactive" | "recording" = "inactive";
    mimeType = "audio/webm";
    ondataavailable: ((event: { data: Blob }) => void) | null = null;
    onstop: (() => void) | null = null;
    private startedAt = 0;
    start() {
      this.state = "recording";
      this.startedAt = now;
    }
    stop() {
      this.state = "inactive";
      const samples = Math.round((now - this.startedAt) * 16);
      queueMicrotask(() => {
        this.ondataavailable?.({ data: new Blob([`samples:${samples}`]) });
        this.onstop?.();
      });
    }
  }

  const deps: Partial<VoiceInputDeps> = {
    getUserMedia: () => new Promise((resolve, reject) => permission.push({ resolve, reject })),
    createAudioContext: () =>
      ({
        createAnalyser: () => ({ fftSize: 0, getByteTimeDomainData: (bytes: Uint8Array) => bytes.fill(loud ? 140 : 128) }),
        createMediaStreamSource: () => ({ connect: () => undefined }),
        close: async () => undefined,
      }) as unknown as AudioContext,
    createRecorder: () => new Recorder() as unknown as MediaRecorder,
    requestFrame: (callback) => ((frameCallback = callback), 1),
    cancelFrame: () => void (frameCallback = null),
    now: () => now,
    toWav: async (blob) => encodeWav(new Float32Array(Number((await blob.text()).split(":")[1])).fill(0.5), 16000),
  };

  return {
    deps,
    stopped,
    grant: () => permission.shift()!.resolve(makeStream()),
    deny: (name: string) => permission.shift()!.reject(Object.assign(new Error(name), { name })),
    /** Runs animation frames of 50 ms for `ms`, loud or silent. */
    run(ms: number, speaking: boolean) {
      loud = speaking;
      for (let t = 0; t < ms; t += 50) {
        now += 50;
        frameCallback?.();
      }
    },
    wait(ms: number) {
      now += ms;
    },
  };
}

function voiceWith(media: ReturnType<typeof fakeMedia>) {
  const texts: string[] = [];
  const errors: string[] = [];
  const voice = new VoiceInput({ onText: (text) => texts.push(text), onError: (error) => errors.push(error) }, media.deps);
  return { voice, texts, errors };
}

describe("hold to talk", () => {
  it("a 300 ms tap records nothing and asks the engine nothing", async () => {
    const media = fakeMedia();
    const { voice, texts } = voiceWith(media);
    const pressed = voice.beginHold();
    media.grant();
    await pressed;
    expect(voice.state()).toBe("recording");
    media.run(300, true);
    await voice.endHold();
    expect(voice.state()).toBe("idle");
    expect(media.stopped).toEqual(["stream-1"]);
    expect(texts).toEqual([]);
    expect(await asrPosts()).toEqual([]);
  });

  it("a release before the microphone answers gives the stream back, and the next press records", async () => {
    const media = fakeMedia();
    const { voice, texts } = voiceWith(media);
    const first = voice.beginHold();
    await voice.endHold();
    media.grant();
    await first;
    expect(voice.state()).toBe("idle");
    expect(media.stopped).toEqual(["stream-1"]);

    const second = voice.beginHold();
    media.grant();
    await second;
    expect(voice.state()).toBe("recording");
    media.run(1000, true);
    await voice.endHold();
    expect(texts).toEqual(["第1段"]);
  });

  it("segments cut at pauses are transcribed in order while held; a last 0.3 s segment is not", async () => {
    await fakes.control("engine", "composer", { asrTexts: ["一", "二"] });
    const media = fakeMedia();
    const { voice, texts, errors } = voiceWith(media);
    const pressed = voice.beginHold();
    media.grant();
    await pressed;
    media.run(1000, true);
    media.run(700, false); // a pause: the first segment is cut
    media.run(800, true);
    media.run(700, false); // and the second
    await until(() => texts.length === 2);
    expect(voice.state()).toBe("recording");
    media.run(300, true);
    await voice.endHold();
    expect(texts).toEqual(["一", "二"]);
    expect(errors).toEqual([]);
    const posts = await asrPosts();
    expect(posts.map((post) => (post.body as { wav: { ok: boolean } }).wav.ok)).toEqual([true, true]);
    expect(posts.map((post) => post.headers["content-type"])).toEqual(["audio/wav", "audio/wav"]);
  });

  it("a denied microphone reports its code and stays idle; a transcription error reports the engine's message", async () => {
    const media = fakeMedia();
    const { voice, errors, texts } = voiceWith(media);
    const pressed = voice.beginHold();
    media.deny("NotAllowedError");
    await pressed;
    expect(voice.state()).toBe("idle");
    expect(errors).toEqual(["mic.denied"]);

    await fakes.control("engine", "script", { method: "POST", path: "/agent/asr", status: 503, body: { error: { code: "asr.down", message: "识别服务暂不可用" } } });
    const again = voice.beginHold();
    media.grant();
    await again;
    media.run(1000, true);
    await voice.endHold();
    expect(errors).toEqual(["mic.denied", "识别服务暂不可用"]);
    expect(texts).toEqual([]);
  });

  it("cancel drops a transcription that is still running", async () => {
    await fakes.control("engine", "script", { method: "POST", path: "/agent/asr", delayMs: 300, body: { text: "太晚了" } });
    const media = fakeMedia();
    let answered = false;
    media.deps.transcribe = async (wav) => {
      const answer = await agentApi.asrTranscribe!(wav);
      answered = true;
      return answer;
    };
    const { voice, texts } = voiceWith(media);
    const pressed = voice.beginHold();
    media.grant();
    await pressed;
    media.run(1000, true);
    media.run(700, false);
    await fakes.requestsSeen("engine", "POST", "/agent/asr");
    voice.cancel();
    expect(voice.state()).toBe("idle");
    await until(() => answered);
    await Promise.resolve();
    expect(texts).toEqual([]);
  });
});
