import { beforeEach, describe, expect, it, vi } from "vitest";
import { createKernelGate, KERNEL_GIVE_UP_MS, KERNEL_MAX_ATTEMPTS } from "../../../src/workspace/kernel/kernelGate";
import { forgetAgentKernelForTests, KERNEL_STORAGE_KEY, probeAgentKernel, type KernelProbeDeps } from "../../../src/workspace/kernel/probeKernel";
import { readDeepLink } from "../../../src/workspace/deepLinks/deepLinks";
import { createManualClock } from "../../support/manualClock";

function memoryStorage(initial: Record<string, string> = {}): Storage {
  const map = new Map(Object.entries(initial));
  return {
    get length() {
      return map.size;
    },
    clear: () => map.clear(),
    getItem: (key) => map.get(key) ?? null,
    key: (index) => [...map.keys()][index] ?? null,
    removeItem: (key) => void map.delete(key),
    setItem: (key, value) => void map.set(key, String(value)),
  };
}

describe("kernel probe", () => {
  beforeEach(() => forgetAgentKernelForTests());

  function deps(answer: () => Promise<unknown>, storage = memoryStorage()) {
    const timers: Array<{ run: () => void; ms: number; cleared: boolean }> = [];
    const health = vi.fn((_options: { signal: AbortSignal }) => answer());
    const probeDeps: KernelProbeDeps = {
      health,
      storage: () => storage,
      setTimer: (run, ms) => {
        const timer = { run, ms, cleared: false };
        timers.push(timer);
        return timer;
      },
      clearTimer: (timer) => void ((timer as { cleared: boolean }).cleared = true),
    };
    return { probeDeps, health, storage, timers };
  }

  it("serves only a remembered \"zad\" without asking; \"kilo\" and force ask again", async () => {
    const stored = deps(async () => ({ kernel: "kilo" }), memoryStorage({ [KERNEL_STORAGE_KEY]: "zad" }));
    expect(await probeAgentKernel(false, stored.probeDeps)).toBe("zad");
    expect(stored.health).not.toHaveBeenCalled();
    expect(await probeAgentKernel(true, stored.probeDeps)).toBe("kilo");
    expect(stored.storage.getItem(KERNEL_STORAGE_KEY)).toBe("kilo");
    expect(await probeAgentKernel(false, stored.probeDeps)).toBe("kilo");
    expect(stored.health).toHaveBeenCalledTimes(2);
    // Anything but "zad" in the answer is the other kernel; a junk stored value is not served.
    const junk = deps(async () => ({ ok: true }), memoryStorage({ [KERNEL_STORAGE_KEY]: "other" }));
    forgetAgentKernelForTests();
    expect(await probeAgentKernel(false, junk.probeDeps)).toBe("kilo");
  });

  it("answers null on failure, forgetting the memory but not the stored value", async () => {
    let fail = false;
    const d = deps(async () => {
      if (fail) throw new Error("refused");
      return { kernel: "zad" };
    });
    expect(await probeAgentKernel(true, d.probeDeps)).toBe("zad");
    fail = true;
    expect(await probeAgentKernel(true, d.probeDeps)).toBeNull();
    expect(d.storage.getItem(KERNEL_STORAGE_KEY)).toBe("zad");
    expect(d.timers.every((timer) => timer.ms === 5000 && timer.cleared)).toBe(true);
  });

  it("aborts a probe that does not answer within 5 s", async () => {
    const d = deps(() => new Promise(() => {}));
    d.health.mockImplementation(({ signal }) => new Promise((_resolve, reject) => signal.addEventListener("abort", () => reject(signal.reason))));
    const result = probeAgentKernel(true, d.probeDeps);
    d.timers[0]!.run();
    expect(await result).toBeNull();
  });
});

describe("kernel gate", () => {
  it("retries every second until \"zad\", then runs the start-up steps once", async () => {
    const clock = createManualClock();
    const answers: Array<"kilo" | null | "zad"> = ["kilo", null, "zad"];
    const probe = vi.fn(async (_force: boolean) => answers.shift() ?? null);
    const onReady = vi.fn();
    const gate = createKernelGate({ probe, onReady, setTimer: clock.setTimer, clearTimer: clock.clearTimer });
    await gate.attempt(false);
    expect([gate.state(), gate.attempts()]).toEqual(["probing", 1]);
    await clock.advance(999);
    expect(probe).toHaveBeenCalledTimes(1);
    await clock.advance(1);
    await clock.advance(1000);
    await vi.waitFor(() => expect(gate.state()).toBe("zad"));
    expect(probe.mock.calls.map(([force]) => force)).toEqual([false, false, false]);
    expect(onReady).toHaveBeenCalledTimes(1);
  });

  it("gives up after 120 attempts; the retry button starts again with a forced probe; unmounting stops the timer", async () => {
    const clock = createManualClock();
    const probe = vi.fn(async (_force: boolean) => null);
    const gate = createKernelGate({ probe, onReady: () => {}, setTimer: clock.setTimer, clearTimer: clock.clearTimer });
    await gate.attempt(false);
    for (let i = 1; i < KERNEL_MAX_ATTEMPTS; i += 1) await clock.advance(1000);
    await vi.waitFor(() => expect(gate.state()).toBe("unreachable"));
    expect(probe).toHaveBeenCalledTimes(120);
    await clock.advance(60_000);
    expect(probe).toHaveBeenCalledTimes(120);
    await gate.attempt(true);
    expect(probe).toHaveBeenLastCalledWith(true);
    expect(gate.attempts()).toBe(1);
    gate.dispose();
    await clock.advance(5000);
    expect(probe).toHaveBeenCalledTimes(121);
  });

  it("with probes that hang until their timeout, still says unreachable after about two minutes", async () => {
    const clock = createManualClock();
    const probe = vi.fn((_force: boolean) => new Promise<null>((resolve) => clock.setTimer(() => resolve(null), 5000)));
    const gate = createKernelGate({ probe, onReady: () => {}, setTimer: clock.setTimer, clearTimer: clock.clearTimer, now: clock.now });
    const start = clock.now();
    void gate.attempt(false);
    while (gate.state() !== "unreachable" && clock.now() - start < 15 * 60_000) await clock.advance(1000);
    expect(gate.state()).toBe("unreachable");
    expect(clock.now() - start).toBeGreaterThanOrEqual(KERNEL_GIVE_UP_MS - 6000);
    expect(clock.now() - start).toBeLessThanOrEqual(KERNEL_GIVE_UP_MS);
    expect(probe.mock.calls.length).toBe(20);
  });
});

describe("deep links", () => {
  const token = "Zm9yLXRoZS13b3Jrc3BhY2UtaW52aXRlLXRlc3Qtb2s";
  it("reads card and invite links and ignores the rest", () => {
    const cases: Array<[unknown, ReturnType<typeof readDeepLink>]> = [
      [" zuvi://card/a%20b?x=1 ", { kind: "card", path: "/messages?card=a%20b" }],
      ["tovu://card/%E4%BD%A0", { kind: "card", path: "/messages?card=%E4%BD%A0" }],
      ["zuvi://card/%E4", null],
      ["zuviapp://card/a", null],
      [`zuvi://invite/${token}`, { kind: "invite", token }],
      [`zuviapp://invite/${token}`, { kind: "invite", token }],
      [`tovu://invite/${token}`, { kind: "invite", token }],
      [`zuvi://invite/${token.slice(0, 42)}`, null],
      [`zuvi://invite/${token.slice(0, 42)}B`, null],
      [`zuvi://invite/${token}/x`, null],
      ["https://example.com/invite/x", null],
      [42, null],
    ];
    for (const [link, action] of cases) expect(readDeepLink(link), String(link)).toEqual(action);
  });
});
