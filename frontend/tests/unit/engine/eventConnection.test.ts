import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import {
  connectAgentEvents,
  createAgentEventHub,
  defaultTicket,
  setAccessTokenSource,
  type AgentEventConnection,
  type AgentEventConnectionDependencies,
} from "../../../src/foundation/engine";
import { createSseReconnectBackoff, openFetchEventStream, type EventEnvelope } from "../../../src/foundation/sse";
import { createManualClock, until, type ManualClock } from "../../support/manualClock";
import { startFakeServices, type FakeServices } from "../../support/fakeServices";

let fakes: FakeServices;
let clock: ManualClock;
let connection: AgentEventConnection | undefined;
let tickets = 0;

beforeAll(async () => {
  fakes = await startFakeServices(["engine"]);
});
afterAll(() => fakes?.stop());
beforeEach(async () => {
  clock = createManualClock();
  tickets = 0;
  await fakes.control("engine", "reset", {});
});
afterEach(() => {
  connection?.close();
  connection = undefined;
  setAccessTokenSource(null);
});

function deps(overrides: Partial<AgentEventConnectionDependencies> = {}): Partial<AgentEventConnectionDependencies> {
  return {
    baseUrl: () => fakes.addresses.engine!.url,
    now: clock.now,
    setTimer: clock.setTimer,
    clearTimer: clock.clearTimer,
    createBackoff: () => createSseReconnectBackoff(() => 0.5),
    ticket: async () => {
      tickets += 1;
      return "t-1";
    },
    ...overrides,
  };
}

const streamRequests = async () => (await fakes.requests("engine")).filter((r) => r.path === "/agent/events");

function signIn(subject: string): string {
  const token = `h.${Buffer.from(JSON.stringify({ sub: subject })).toString("base64url")}.s`;
  setAccessTokenSource({ current: () => token, refresh: async () => {}, subscribe: () => () => {} });
  return token;
}

describe("engine event connection", () => {
  it("asks no ticket on loopback without an owner", async () => {
    connection = connectAgentEvents({ eventSinks: () => [] }, deps());
    await until(() => connection!.state() === "open");
    expect(tickets).toBe(0);
    expect((await streamRequests())[0]?.query).toEqual({});
  });

  it("falls back from a late ticket to the token in a header, never in the URL", async () => {
    const token = signIn("77");
    const slowIssue = () => new Promise<string | null>((resolve) => setTimeout(() => resolve("late"), 200));
    connection = connectAgentEvents({ eventSinks: () => [] }, deps({ ticket: () => defaultTicket(30, slowIssue) }));
    await until(() => connection!.state() === "open");
    const [request] = await streamRequests();
    expect(request?.query).toEqual({});
    expect(request?.headers.authorization).toBe(`Bearer ${token}`);
    expect(request?.url).not.toContain(token);
  });

  it("sends a ticket it got in time as the query parameter", async () => {
    signIn("77");
    connection = connectAgentEvents({ eventSinks: () => [] }, deps());
    await until(() => connection!.state() === "open");
    const [request] = await streamRequests();
    expect(request?.query).toEqual({ ticket: "t-1" });
    expect(request?.headers.authorization).toBeUndefined();
  });

  it("reconnects after 40 s of silence at about 1 s, then 2 s", async () => {
    const states: string[] = [];
    // Every frame restarts the silence watch, and each stream opens with a baseline frame: wait
    // until a stream's first frame has arrived before moving the clock, or a late baseline would
    // restart the watch after the clock moved.
    const framesPerStream: number[] = [];
    const createSource: AgentEventConnectionDependencies["createSource"] = (url, handlers, init) => {
      const stream = framesPerStream.push(0) - 1;
      return openFetchEventStream(url, { ...handlers, onFrame: (frame) => (framesPerStream[stream]!++, handlers.onFrame(frame)) }, init);
    };
    const streamHasFrame = (stream: number) => (framesPerStream[stream] ?? 0) > 0;
    connection = connectAgentEvents({ eventSinks: () => [], onStateChange: (s) => states.push(s) }, deps({ createSource }));
    await until(() => connection!.state() === "open" && streamHasFrame(0));
    await clock.advance(39_999);
    expect(connection.state()).toBe("open");
    await clock.advance(1);
    expect(connection.diagnostics()).toMatchObject({ closeReason: "heartbeat_timeout", state: "reconnecting" });
    expect(clock.pendingDelays()).toContain(1000);
    await clock.advance(1000);
    await until(async () => (await streamRequests()).length === 2 && connection!.state() === "open" && streamHasFrame(1));
    await clock.advance(40_000);
    expect(clock.pendingDelays()).toContain(2000);
    expect(states).toEqual(["open", "reconnecting", "open", "reconnecting"]);
  });

  it("reports a gap, closes with sequence_gap and reconnects", async () => {
    const gaps: unknown[] = [];
    const seen: unknown[] = [];
    connection = connectAgentEvents(
      {
        eventSinks: (event) => [{ id: "s", idempotent: true, apply: () => void seen.push(event.seq) }],
        onGap: (gap) => gaps.push(gap),
      },
      deps(),
    );
    // The opening baseline ends in an untrusted live epoch; contiguity is checked from there on.
    await until(() => connection!.consumer.diagnostics().untrustedLive);
    await fakes.control("engine", "push", { type: "session.updated" });
    await until(() => seen.length === 1);
    await fakes.control("engine", "push", { type: "session.updated", seq: 5 });
    await until(() => gaps.length === 1);
    expect(gaps).toEqual([{ expectedAfter: 1, serverSeq: 5 }]);
    expect(connection.diagnostics()).toMatchObject({ closeReason: "sequence_gap", state: "reconnecting" });
    await clock.advance(1000);
    await until(async () => (await streamRequests()).length === 2);
  });
});

describe("engine event hub", () => {
  it("delivers global, then exact, then wildcard subscribers and survives a failing one", async () => {
    const hub = createAgentEventHub(deps(), () => {});
    const order: string[] = [];
    const dirty: string[] = [];
    hub.subscribe(() => void order.push("global"));
    hub.subscribeSession({ sessionId: "S" }, () => void order.push("wildcard"));
    hub.subscribeSession({ sessionId: "S", workspace: "W" }, () => {
      order.push("exact");
      throw new Error("subscriber broke");
    });
    hub.subscribeSession({ sessionId: "S", workspace: "other" }, () => void order.push("wrong workspace"));
    hub.onDirty((report) => dirty.push(report.source));
    hub.retain();
    await until(() => hub.state() === "open");
    await fakes.control("engine", "push", { type: "message.updated", sessionId: "S", workspace: "W" });
    await until(() => order.length === 3 && dirty.length === 1);
    expect(order).toEqual(["global", "exact", "wildcard"]);
    expect(dirty).toEqual(["session-exact"]);
    hub.release();
    hub.release();
    expect([hub.references(), hub.state()]).toEqual([0, "closed"]);
    hub.dispose();
  });

  it("starts the untrusted epoch only when every recovery handler recovered", async () => {
    for (const recovered of [true, false]) {
      const hub = createAgentEventHub(deps(), () => {});
      const requests: string[] = [];
      hub.registerRecovery((request) => {
        requests.push(request.reason);
        return recovered;
      });
      hub.retain();
      await until(() => requests.length === 1);
      const ledger = hub.connection()!.consumer;
      await new Promise((resolve) => setTimeout(resolve, 20));
      expect(requests).toEqual(["baseline"]);
      expect(ledger.diagnostics().untrustedLive).toBe(recovered);
      hub.dispose();
    }
  });

  it("hands subscribers the event with stored image URLs made absolute", async () => {
    const hub = createAgentEventHub(deps(), () => {});
    const events: EventEnvelope[] = [];
    hub.subscribe((event) => void events.push(event));
    hub.retain();
    await until(() => hub.state() === "open");
    const id = "b".repeat(64);
    await fakes.control("engine", "push", { type: "message.updated", image: { path: "/x", assetId: id, url: `/agent/asset/${id}?a=1` } });
    await until(() => events.length === 1);
    // Made absolute against the window's engine base (the loopback default here).
    expect((events[0]!.image as { url: string }).url).toBe(`http://127.0.0.1:5231/agent/asset/${id}?a=1`);
    hub.dispose();
  });

  it("reopens its connection under a new ledger scope when the account owner changes", async () => {
    const hub = createAgentEventHub(deps(), () => {});
    hub.retain();
    await until(() => hub.state() === "open");
    const first = hub.connection()!;
    const firstScope = first.consumer.diagnostics().scope;
    signIn("4242");
    const second = hub.connection()!;
    expect(second).not.toBe(first);
    expect(first.state()).toBe("closed");
    await until(async () => (await streamRequests()).length === 2);
    expect(second.consumer.diagnostics().scope).not.toBe(firstScope);
    expect((await streamRequests())[1]?.query).toEqual({ ticket: "t-1" });
    expect(hub.references()).toBe(1);
    hub.dispose();
  });
});
