import { describe, expect, it } from "vitest";
import {
  DEFAULT_LEDGER_POLICY,
  createEventLedger,
  type EventSink,
  type LedgerConfig,
  type LedgerFrame,
  type ResyncRequest,
} from "../../../src/foundation/sse";

const MiB = 1024 * 1024;

function frame(envelope: Record<string, unknown>, event = "message"): LedgerFrame {
  return { event, data: JSON.stringify(envelope) };
}

function recordingSink(id: string, idempotent = true, behaviour?: (seq: number | undefined) => unknown): EventSink & { seen: number[] } {
  const seen: number[] = [];
  return {
    id,
    idempotent,
    seen,
    apply(f, identity) {
      seen.push(identity.seq ?? -1);
      return behaviour?.(identity.seq);
    },
  };
}

function setup(config: Partial<LedgerConfig> = {}, sinks: EventSink[] = [recordingSink("s")]) {
  const resyncs: ResyncRequest[] = [];
  const ledger = createEventLedger({
    scope: "engine",
    sinks,
    onResync: (request) => {
      resyncs.push(request);
    },
    ...config,
  });
  return { ledger, resyncs, reasons: () => resyncs.map((r) => r.reason) };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("event ledger configuration", () => {
  const good = recordingSink("a");
  it.each([
    ["missing scope", { scope: undefined }, "Event scope is required"],
    ["a sink without id", { sinks: [{ idempotent: true, apply() {} }] }, "Unique event sinks are required"],
    ["a sink without a boolean idempotent", { sinks: [{ id: "a", apply() {} }] }, "Unique event sinks are required"],
    ["repeated sink ids", { sinks: [good, { ...good }] }, "Unique event sinks are required"],
    ["an empty fixed list", { sinks: [] }, "Static event sinks are required"],
    ["a zero bound", { policy: { maxPending: 0 } }, "Invalid event ledger bounds"],
    ["a fractional bound", { policy: { maxFrameBytes: 1.5 } }, "Invalid event ledger bounds"],
    ["three retries", { policy: { idempotentSinkRetries: 3 } }, "Invalid event ledger bounds"],
  ])("refuses %s", (_name, override, message) => {
    expect(() => createEventLedger({ scope: "x", sinks: [good], ...(override as object) } as LedgerConfig)).toThrow(message);
  });
});

describe("ordering and de-duplication", () => {
  it("asks for a gap when a sequence number is skipped and accepts the next one in order", async () => {
    const sink = recordingSink("s");
    const { ledger, resyncs } = setup({ policy: { expectContiguous: true } }, [sink]);
    await ledger.acceptFrame(frame({ type: "a", seq: 5 }));
    await ledger.acceptFrame(frame({ type: "a", seq: 7 }));
    expect(resyncs).toHaveLength(1);
    expect(resyncs[0]).toMatchObject({ reason: "gap", requiredCursor: 7, committedCursor: 5 });
    await ledger.acceptFrame(frame({ type: "a", seq: 6 }));
    expect(sink.seen).toEqual([5, 6]);
  });

  it("applies one sequence number once and drops what is already committed", async () => {
    const sink = recordingSink("s");
    const { ledger, resyncs } = setup({}, [sink]);
    await Promise.all([ledger.acceptFrame(frame({ type: "a", seq: 3 })), ledger.acceptFrame(frame({ type: "a", seq: 3 }))]);
    await ledger.acceptFrame({ event: "message", id: "2", data: '{"type":"a"}' });
    expect(sink.seen).toEqual([3]);
    expect(ledger.diagnostics()).toMatchObject({ committedCursor: 3, pending: 0 });
    expect(resyncs).toEqual([]);
  });

  it("commits strictly in arrival order even when a later frame finishes first", async () => {
    let release!: () => void;
    const slow = new Promise<void>((resolve) => (release = resolve));
    const sink = recordingSink("s", true, (seq) => (seq === 1 ? slow : undefined));
    const { ledger } = setup({}, [sink]);
    void ledger.acceptFrame(frame({ type: "a", seq: 1 }));
    await ledger.acceptFrame(frame({ type: "a", seq: 2 }));
    expect(ledger.diagnostics()).toMatchObject({ committedCursor: 0, pending: 2 });
    release();
    await ledger.settledApplications();
    expect(ledger.diagnostics()).toMatchObject({ committedCursor: 2, pending: 0 });
  });
});

describe("baselines and boots", () => {
  it("asks 'baseline' first and 'boot_changed' after a new boot, discarding what was pending", async () => {
    const blocked = recordingSink("s", false, () => new Promise(() => {}));
    const { ledger, resyncs } = setup({}, [blocked]);
    await ledger.acceptFrame(frame({ type: "server.connected", baseline: true, boot: "b1", seq: 10 }));
    expect(resyncs[0]).toMatchObject({ reason: "baseline", boot: "b1", baselineSequence: 10, advertisedHead: 10 });
    void ledger.acceptFrame(frame({ type: "a", seq: 11 }));
    expect(ledger.diagnostics().pending).toBe(1);
    await settle();
    await ledger.acceptFrame(frame({ type: "server.connected", baseline: true, boot: "b2", seq: 3 }));
    const diag = ledger.diagnostics();
    expect(diag).toMatchObject({ boot: "b2", pending: 0, committedCursor: 0, advertisedHead: 3 });
    expect(diag.isolatedReceipts).toEqual([{ key: "b1:11", boot: "b1", seq: 11, ordinal: 1, sinks: [["s", "unknown"]] }]);
    expect(resyncs.at(-1)).toMatchObject({ reason: "boot_changed", boot: "b2" });
    expect(resyncs.at(-1)?.baselineSequence).toBeUndefined();
  });

  it("records the last baseline and offers a resume point once something committed", async () => {
    const { ledger } = setup();
    await ledger.acceptFrame(frame({ type: "server.heartbeat", baseline: true, boot: "b1", seq: 4 }));
    expect(ledger.diagnostics().lastBaseline).toMatchObject({ boot: "b1", seq: 4, observation: 1 });
    expect(ledger.beginConnection()).toBeUndefined();
    await ledger.acceptFrame(frame({ type: "a", seq: 5 }));
    expect(ledger.beginConnection()).toEqual({ boot: "b1", lastSeq: 5 });
    await ledger.acceptFrame(frame({ type: "a" }));
    expect(ledger.beginConnection()).toBeUndefined(); // an unsequenced frame ends resumability
  });
});

describe("resync requests", () => {
  it("queues a higher-priority reason behind the one in flight and keeps it over a weaker one", async () => {
    let finish!: () => void;
    const sent: string[] = [];
    const failing = recordingSink("f", false, () => {
      throw new Error("sink broke");
    });
    const ledger = createEventLedger({
      scope: "engine",
      sinks: (envelope) => (envelope.type === "fail" ? [failing] : [recordingSink("ok")]),
      onResync: (request) => {
        sent.push(request.reason);
        if (sent.length === 1) return new Promise<void>((resolve) => (finish = resolve));
      },
    });
    await ledger.acceptFrame(frame({ type: "server.heartbeat", seq: 9 })); // gap, stays in flight
    await ledger.acceptFrame(frame({ type: "x", baseline: true, boot: "b1", seq: 1 }));
    await ledger.acceptFrame(frame({ type: "x", baseline: true, boot: "b2", seq: 1 })); // boot_changed queued
    await ledger.acceptFrame(frame({ type: "fail", seq: 12 })); // sink_failed must not replace it
    await settle();
    expect(sent).toEqual(["gap"]);
    finish();
    await settle();
    expect(sent).toEqual(["gap", "boot_changed"]);
  });

  it.each([
    ["unparsable data", { event: "message", data: "{nope" }],
    ["array data", { event: "message", data: "[1,2]" }],
    ["a missing type", { event: "message", data: '{"seq":1}' }],
  ])("turns %s into 'invalid_frame'", async (_name, bad) => {
    const { ledger, reasons } = setup();
    await ledger.acceptFrame(bad);
    expect(reasons()).toEqual(["invalid_frame"]);
  });

  it("drops a ping with unparsable data silently", async () => {
    const { ledger, reasons } = setup();
    await ledger.acceptFrame({ event: "ping", data: "keep-alive" });
    expect(reasons()).toEqual([]);
  });

  it("accepts data of exactly the frame limit and asks 'invalid_frame' for one byte more", async () => {
    expect(DEFAULT_LEDGER_POLICY.maxFrameBytes).toBe(64 * MiB);
    const limit = 4096;
    const sink = recordingSink("s");
    const { ledger, reasons } = setup({ policy: { maxFrameBytes: limit, maxPendingBytes: limit } }, [sink]);
    const envelope = (pad: number) => `{"type":"a","seq":1,"p":"${"ü".repeat(Math.floor(pad / 2))}${"x".repeat(pad % 2)}"}`;
    const exact = limit - envelope(0).length;
    await ledger.acceptFrame({ event: "message", data: envelope(exact) + " " });
    expect(reasons()).toEqual(["invalid_frame"]);
    await ledger.acceptFrame({ event: "message", data: envelope(exact) });
    expect(sink.seen).toEqual([1]);
  });

  it("asks 'gap' for a heartbeat ahead of the cursor only when nothing is pending", async () => {
    const { ledger, reasons } = setup({}, [recordingSink("s", true, () => new Promise(() => {}))]);
    void ledger.acceptFrame(frame({ type: "a", seq: 1 }));
    await ledger.acceptFrame(frame({ type: "server.heartbeat", seq: 8 }));
    expect(reasons()).toEqual([]);
    const idle = setup();
    await idle.ledger.acceptFrame(frame({ seq: 8 }, "ping"));
    expect(idle.resyncs[0]).toMatchObject({ reason: "gap", requiredCursor: 8, advertisedHead: 8 });
  });

  it("turns a framing error in a chunk into 'invalid_frame' and a full queue into 'capacity'", async () => {
    const framing = setup({ policy: { maxFrameBytes: 8 } });
    await framing.ledger.feedChunk("data: 0123456789\n\n");
    expect(framing.reasons()).toEqual(["invalid_frame"]);
    const full = setup({ policy: { maxPending: 1 } }, [recordingSink("s", true, () => new Promise(() => {}))]);
    void full.ledger.acceptFrame(frame({ type: "a", seq: 1 }));
    await full.ledger.acceptFrame(frame({ type: "a", seq: 2 }));
    expect(full.resyncs[0]).toMatchObject({ reason: "capacity", requiredCursor: 2 });
  });
});

describe("sinks and receipts", () => {
  it("retries an idempotent sink at most twice and a non-idempotent one never", async () => {
    const flaky = recordingSink("flaky", true, () => {
      throw new Error("no");
    });
    const once = recordingSink("once", false, () => {
      throw new Error("no");
    });
    const { ledger, resyncs } = setup({ policy: { idempotentSinkRetries: 2 } }, [flaky, once]);
    await ledger.acceptFrame(frame({ type: "a", seq: 1 }));
    expect(flaky.seen).toHaveLength(3);
    expect(once.seen).toHaveLength(1);
    await settle();
    expect(resyncs.map((r) => r.reason)).toEqual(["sink_failed", "sink_failed"]);
    expect(resyncs[1]?.unknownSinks.sort()).toEqual(["flaky", "once"]);
  });

  it("never hands an isolated frame to a non-idempotent sink again", async () => {
    const sink = recordingSink("s", false, () => {
      throw new Error("no");
    });
    let generation = 0;
    const { ledger } = setup({ onResync: (r) => void (generation = r.generation) }, [sink]);
    await ledger.acceptFrame(frame({ type: "server.connected", baseline: true, boot: "b", seq: 0 }));
    await ledger.acceptFrame(frame({ type: "a", seq: 1 }));
    await settle();
    expect(ledger.startUntrustedLiveEpoch({ generation, boot: "b" })).toBe(true);
    expect(ledger.diagnostics()).toMatchObject({ untrustedLive: true, discardedThrough: 1, pending: 0 });
    await ledger.acceptFrame(frame({ type: "a", seq: 1 }), ledger.connectionGeneration);
    expect(sink.seen).toEqual([1]);
    expect(ledger.startUntrustedLiveEpoch({ generation, boot: "b" })).toBe(false); // same generation twice
  });

  it("marks an interrupted non-idempotent apply unknown on close and ignores later frames", async () => {
    const sink = recordingSink("s", false, () => new Promise(() => {}));
    const { ledger } = setup({}, [sink]);
    void ledger.acceptFrame(frame({ type: "a", seq: 1 }));
    ledger.close();
    await ledger.acceptFrame(frame({ type: "a", seq: 2 }));
    expect(sink.seen).toEqual([1]);
    expect(ledger.diagnostics()).toMatchObject({ degraded: true, unknownSinks: ["s"] });
  });
});
