// Speech output against the fake engine with a fake audio context: chunk scheduling, the digest
// and its time-out, errors in the stream and stopping the reply that speaks.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { resetDesktopRuntimeForTests } from "../../../src/foundation/bridge";
import { clearSpeechCaches, setSpeechErrorReporter, speakingId, stopSpeech, toggleSpeech } from "../../../src/conversation/speech/speechPlayback";
import { digestContext } from "../../../src/conversation/speech/narrationDigest";
import { useSpeechDeps } from "../../../src/conversation/speech/speechDeps";
import { startFakeServices, type FakeServices } from "../../support/fakeServices";
import { until } from "../../support/manualClock";

const host = globalThis as unknown as { window?: unknown; __ZUVI_DESKTOP__?: unknown };
let fakes: FakeServices;

interface FakeSource {
  buffer: { duration: number } | null;
  startedAt: number | null;
  stopped: boolean;
  end(): void;
}

/** An audio context whose clock stands at 10 s; a chunk's bytes are its duration as text. */
class FakeAudioContext {
  currentTime = 10;
  destination = {};
  closed = false;
  sources: FakeSource[] = [];
  async resume() {}
  async close() {
    this.closed = true;
  }
  async decodeAudioData(bytes: ArrayBuffer) {
    return { duration: Number(new TextDecoder().decode(bytes)) };
  }
  createBufferSource() {
    const listeners: Array<() => void> = [];
    const source = {
      buffer: null,
      startedAt: null as number | null,
      stopped: false,
      connect() {},
      start(at: number) {
        source.startedAt = at;
      },
      stop() {
        source.stopped = true;
      },
      addEventListener(_type: string, listener: () => void) {
        listeners.push(listener);
      },
      end: () => listeners.forEach((listener) => listener()),
    };
    this.sources.push(source);
    return source;
  }
}

const chunk = (seconds: number) => Buffer.from(String(seconds)).toString("base64");
let contexts: FakeAudioContext[];
let timers: Array<{ fn: () => void; ms: number }>;
let restoreDeps: () => void;
let reported: string[];

beforeAll(async () => {
  fakes = await startFakeServices(["engine"]);
});
afterAll(() => fakes?.stop());
beforeEach(async () => {
  host.window = globalThis;
  host.__ZUVI_DESKTOP__ = { engineUrl: fakes.addresses.engine!.url };
  resetDesktopRuntimeForTests();
  await fakes.control("engine", "reset", {});
  clearSpeechCaches();
  contexts = [];
  timers = [];
  reported = [];
  restoreDeps = useSpeechDeps({
    createAudioContext: () => {
      const context = new FakeAudioContext();
      contexts.push(context);
      return context as unknown as AudioContext;
    },
    setTimer: (fn, ms) => timers.push({ fn, ms }),
    clearTimer: () => undefined,
  });
  setSpeechErrorReporter((error) => reported.push(error.message));
});
afterEach(() => {
  stopSpeech();
  restoreDeps();
  setSpeechErrorReporter(null);
});

const speechRequests = async () => (await fakes.requests("engine")).filter((r) => r.path === "/agent/tts/stream");

describe("speaking a reply", () => {
  it("reads the digest aloud, chunks back to back from now + 0.03 s, lines split across reads read whole", async () => {
    await fakes.control("engine", "composer", { tts: { chunks: [chunk(0.5), chunk(0.5)] } });
    await toggleSpeech("r1", "一段很长的回答。");
    expect(speakingId()).toBe("r1");
    const context = contexts[0]!;
    await until(() => context.sources.length === 2);
    expect(context.sources.map((source) => source.startedAt)).toEqual([10.03, 10.53]);
    expect((await speechRequests()).map((r) => r.body)).toEqual([{ text: "这是朗读稿。" }]);

    // The reply stays current until its last chunk has played.
    context.sources[0]!.end();
    expect(speakingId()).toBe("r1");
    context.sources[1]!.end();
    await until(() => speakingId() === null);
    expect(context.closed).toBe(true);
  });

  it("reads the reply itself when the digest takes longer than 8 s", async () => {
    await fakes.control("engine", "script", { method: "POST", path: "/agent/aux/complete", hang: true });
    await fakes.control("engine", "composer", { tts: { chunks: [chunk(0.2)] } });
    const speaking = toggleSpeech("r2", "原文朗读");
    await fakes.requestsSeen("engine", "POST", "/agent/aux/complete");
    await until(() => timers.length === 1);
    expect(timers[0]!.ms).toBe(8000);
    timers[0]!.fn();
    await speaking;
    expect((await speechRequests()).map((r) => r.body)).toEqual([{ text: "原文朗读" }]);
  });

  it("an error line after the first chunk stops playback and goes to the reporter", async () => {
    await fakes.control("engine", "composer", { tts: { chunks: [chunk(1), chunk(1)], errorAfter: 1, error: "合成服务中断" } });
    await toggleSpeech("r3", "要读的话");
    await until(() => reported.length === 1);
    expect(reported).toEqual(["合成服务中断"]);
    expect(speakingId()).toBeNull();
    expect(contexts[0]!.sources).toHaveLength(1);
    expect(contexts[0]!.sources[0]!.stopped).toBe(true);
  });

  it("an error before any audio fails the call itself", async () => {
    await fakes.control("engine", "composer", { tts: { chunks: [], errorAfter: 0, error: "语音不可用" } });
    await expect(toggleSpeech("r4", "要读的话")).rejects.toThrow("语音不可用");
    expect(reported).toEqual([]);
    expect(speakingId()).toBeNull();
    await expect(toggleSpeech("r5", "   ")).rejects.toThrow("没有可朗读的文本");
  });

  it("pressing speak on the speaking reply aborts its request and stops its chunks", async () => {
    await fakes.control("engine", "composer", { tts: { chunks: [chunk(3)], holdOpen: true } });
    await toggleSpeech("r6", "长回答");
    const source = contexts[0]!.sources[0]!;
    await toggleSpeech("r6", "长回答");
    expect(speakingId()).toBeNull();
    expect(source.stopped).toBe(true);
    await until(async () => (await speechRequests())[0]?.aborted === true);
    expect(reported).toEqual([]);
  });
});

describe("digest context", () => {
  const conversation = [
    { role: "user", text: "第一问" },
    { role: "assistant", text: "第一答" },
    { role: "user", text: "第二问" },
    { role: "assistant", text: "第二答" },
    { role: "user", text: "第三问" },
    { role: "assistant", text: "第三答" },
  ];
  it.each([
    ["last", "第三答"],
    ["recent2", "用户：第二问\n助手：第二答\n用户：第三问\n助手：第三答"],
    ["all", conversation.map((line) => `${line.role === "user" ? "用户" : "助手"}：${line.text}`).join("\n")],
  ] as const)("scope %s", (scope, expected) => {
    expect(digestContext("第三答", conversation, scope)).toBe(expected);
  });
  it("keeps the last 8,000 characters", () => {
    const long = digestContext("x", [{ role: "assistant", text: "前".repeat(9000) + "尾" }], "all");
    expect(long).toHaveLength(8000);
    expect(long.endsWith("尾")).toBe(true);
  });
});
