import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { createDaemonEventStream, type DaemonEvent } from "../../../src/foundation/daemon";
import { createManualClock, flushIo, until, type ManualClock } from "../../support/manualClock";
import { startFakeServices, type FakeServices } from "../../support/fakeServices";

let fakes: FakeServices;
let clock: ManualClock;
beforeAll(async () => {
  fakes = await startFakeServices(["daemon"]);
});
afterAll(() => fakes?.stop());
beforeEach(async () => {
  clock = createManualClock();
  await fakes.control("daemon", "reset", {});
});

const streamCount = async () => ((await fakes.control("daemon", "state")) as { streams: number }).streams;
const connections = async () => (await fakes.requests("daemon")).filter((r) => r.path === "/ext/events").length;

function makeStream(url: () => string, restarts: string[] = []) {
  return createDaemonEventStream({
    url,
    now: clock.now,
    setTimer: clock.setTimer,
    clearTimer: clock.clearTimer,
    setRepeating: clock.setRepeating,
    clearRepeating: clock.clearRepeating,
    waitForRuntime: async () => {},
    reloadWindow: () => {},
    requestDaemonRestart: () => {
      restarts.push("restart_daemon");
      return Promise.resolve(null);
    },
  });
}

describe("daemon event stream", () => {
  it("delivers events but not heartbeats, and tells a late subscriber once that it is open", async () => {
    const stream = makeStream(() => `${fakes.addresses.daemon!.url}/ext/events`);
    const first: DaemonEvent[] = [];
    const unsubscribeFirst = stream.subscribe((e) => first.push(e));
    await until(() => first.length === 1);
    await fakes.control("daemon", "push", [{ type: "ext.heartbeat" }, { type: "ext.installed", pluginId: "p" }]);
    await until(() => first.length === 2);
    expect(first).toEqual([{ type: "__sse.open" }, { type: "ext.installed", pluginId: "p" }]);

    const late: DaemonEvent[] = [];
    stream.subscribe((e) => late.push(e));
    const gone: DaemonEvent[] = [];
    stream.subscribe((e) => gone.push(e))();
    expect(late).toEqual([]); // asynchronously, not inside subscribe
    await flushIo();
    expect(late).toEqual([{ type: "__sse.open" }]);
    expect(gone).toEqual([]);
    expect(await connections()).toBe(1);
    unsubscribeFirst();
  });

  it("backs off 1, 2, 4, 8 s, asks for one daemon restart at the fourth failure, not the fifth", async () => {
    const restarts: string[] = [];
    const stream = makeStream(() => "http://127.0.0.1:9/ext/events", restarts);
    const unsubscribe = stream.subscribe(() => {});
    const delays: number[] = [];
    for (let failure = 1; failure <= 5; failure += 1) {
      await until(() => stream.diagnostics().reconnectPending);
      delays.push(...clock.pendingDelays());
      expect(restarts.length, `after failure ${failure}`).toBe(failure >= 4 ? 1 : 0);
      await clock.advance(clock.pendingDelays()[0]!);
    }
    expect(delays).toEqual([1000, 2000, 4000, 8000, 16000]);
    unsubscribe();
    expect(stream.diagnostics()).toMatchObject({ reconnectPending: false, watchdogRunning: false, failures: 0 });
  });

  it("replaces an open but silent connection at once, without counting a failure", async () => {
    const stream = makeStream(() => `${fakes.addresses.daemon!.url}/ext/events`);
    const events: DaemonEvent[] = [];
    const unsubscribe = stream.subscribe((e) => events.push(e));
    await until(() => events.length === 1);
    await clock.advance(45_000);
    expect(await connections()).toBe(1); // exactly 45 s is not yet silence
    await clock.advance(15_000);
    await until(async () => (await connections()) === 2);
    await until(() => events.length === 2);
    expect(stream.diagnostics()).toMatchObject({ silentRestarts: 1, failures: 0 });
    unsubscribe();
    await until(async () => (await streamCount()) === 0);
  });
});
