import { createMemo, createRoot } from "solid-js";
import { afterEach, describe, expect, it, vi } from "vitest";
import { projectStore, RealtimeRequestTimeoutError } from "../../../src/conversation/session";
import { assistant, ev, makeStore, text } from "./sessionStoreSupport";

const delta = (messageId: string, value: string, partId = "p1") => ev("message.delta", { messageId, partId, partType: "text", delta: value });

describe("session store: fine-grained reactivity", () => {
  it("a further delta to message A re-runs no memo that reads message B, a tool or the timeline", () => {
    const { store } = makeStore();
    store.applyEvent(ev("message.start", assistant("A", [text("p1", "")])));
    store.applyEvent(ev("message.start", assistant("B", [text("p1", "b")])));
    store.applyEvent(ev("tool.start", { toolCallId: "c1", tool: "bash", messageId: "B" }));
    store.applyEvent(delta("A", "first"));
    store.flushDeltas();

    const runs = { a: 0, b: 0, tool: 0, timeline: 0 };
    const dispose = createRoot((dispose) => {
      createMemo(() => (runs.a += 1, store.useMessage("A")?.parts.length));
      createMemo(() => (runs.b += 1, store.useMessage("B")?.parts.length));
      createMemo(() => (runs.tool += 1, store.useTool("c1")?.status));
      createMemo(() => (runs.timeline += 1, store.timeline().length));
      return dispose;
    });
    store.applyEvent(delta("A", " second"));
    store.flushDeltas();
    expect(store.getMessage("A")!.parts[0]).toMatchObject({ text: "first second" });
    expect(runs).toEqual({ a: 2, b: 1, tool: 1, timeline: 1 });

    // The first text of a part, and a text part leaving its "." placeholder, do change the layout.
    for (const [value, timelineRuns] of [[".", 2], ["y", 3], ["z", 3]] as const) {
      store.applyEvent(delta("B", value, "p2"));
      store.flushDeltas();
      expect(runs.timeline).toBe(timelineRuns);
    }
    dispose();
  });
});

describe("session store: delta buffering and confirmed application", () => {
  it("1,000 deltas before a frame give one flush", () => {
    const bed = makeStore();
    bed.store.applyEvent(ev("message.start", assistant("A")));
    let versions = 0;
    const dispose = createRoot((dispose) => {
      createMemo(() => (versions += 1, bed.store.useMessage("A")));
      return dispose;
    });
    for (let i = 0; i < 1000; i += 1) bed.store.applyEvent(delta("A", "x"));
    expect(bed.frames).toHaveLength(1);
    expect(bed.store.getMessage("A")!.parts).toEqual([]);
    bed.runFrames();
    expect(versions).toBe(2);
    expect(bed.store.getMessage("A")!.parts[0]).toMatchObject({ text: "x".repeat(1000) });
    dispose();
  });

  it("skips deltas whose scope closed before the flush and settles confirmations after it", async () => {
    const bed = makeStore();
    bed.store.applyEvent(ev("message.start", assistant("A")));
    const closed = new AbortController();
    const open = new AbortController();
    const dropped = bed.store.applyEventConfirmed(delta("A", "lost "), closed.signal);
    const kept = bed.store.applyEventConfirmed(delta("A", "kept"), open.signal);
    let settled = false;
    void kept.then(() => (settled = true));
    closed.abort();
    await expect(dropped).rejects.toThrow("event_scope_closed");
    await Promise.resolve();
    expect(settled).toBe(false);
    bed.runFrames();
    await kept;
    expect(projectStore(bed.store.internals.state).timeline[0]).toMatchObject({ parts: ["text:kept"] });
    await expect(bed.store.applyEventConfirmed(ev("stats.updated", { tokens: 1 }), open.signal)).resolves.toBeUndefined();
  });

  it("rejects on a disposed store, a closed scope, and an unconfirmed view frame", async () => {
    const bed = makeStore();
    const aborted = new AbortController();
    aborted.abort();
    await expect(bed.store.applyEventConfirmed(ev("stats.updated"), aborted.signal)).rejects.toThrow("event_scope_closed");
    await expect(bed.store.applyEventConfirmed(ev("session.view", { version: 1 }))).rejects.toThrow("session_view_not_applied");
    bed.store.applyEvent(ev("message.start", assistant("A")));
    const waiting = bed.store.applyEventConfirmed(delta("A", "x"));
    bed.store.dispose();
    await expect(waiting).rejects.toThrow("session store disposed");
    await expect(bed.store.applyEventConfirmed(ev("stats.updated"))).rejects.toThrow("session_store_disposed");
    const [sink] = bed.store.eventApplicationSinks(ev("stats.updated"));
    expect(sink).toMatchObject({ id: "state", idempotent: false });
    await expect(Promise.resolve(sink!.apply({ event: "message", data: {} }, { signal: new AbortController().signal } as never))).rejects.toThrow(
      "session_store_disposed",
    );
  });
});

describe("session store: engine requests", () => {
  afterEach(() => vi.useRealTimers());

  it("fails a hung request at its time limit and aborts the rest on disposal", async () => {
    vi.useFakeTimers();
    const bed = makeStore({ fetchLastPage: () => new Promise(() => {}) });
    const hung = bed.store.internals.request("messages:initial", (signal) => bed.store.internals.options.fetchLastPage("ses_1", signal));
    const outcome = hung.catch((error: unknown) => error);
    await vi.advanceTimersByTimeAsync(14_999);
    const other = bed.store.internals.request("messages:older", () => new Promise(() => {})).catch((error: unknown) => error);
    await vi.advanceTimersByTimeAsync(1);
    const error = await outcome;
    expect(error).toBeInstanceOf(RealtimeRequestTimeoutError);
    expect(error).toMatchObject({ name: "RealtimeRequestTimeoutError", message: "messages:initial timed out after 15000ms" });
    bed.store.dispose();
    expect(await other).toMatchObject({ name: "AbortError", message: "messages:older aborted" });
  });

  it("refreshes the session record after a configuration change unless an event changed it meanwhile", async () => {
    let answer: (value: unknown) => void = () => {};
    const bed = makeStore({ sessionFn: () => new Promise((resolve) => (answer = resolve)) });
    bed.store.applyEvent(ev("config.updated"));
    bed.store.applyEvent(ev("stats.updated", { live: true }));
    answer({ title: "Fresh", stats: { stale: true }, status: "busy" });
    await vi.waitFor(() => expect(bed.store.title()).toBe("Fresh"));
    expect(bed.store.stats()).toEqual({ live: true });
    expect(bed.store.busy()).toBe(true);
  });

  it("keeps the record's title when an event without one changed the record while it loaded", async () => {
    for (const load of ["initial", "refresh"] as const) {
      let answer: (value: unknown) => void = () => {};
      const bed = makeStore({ sessionFn: () => new Promise((resolve) => (answer = resolve)) });
      const loading = load === "initial" ? bed.store.loadInitial() : (bed.store.applyEvent(ev("config.updated")), Promise.resolve());
      bed.store.applyEvent(ev("session.updated", { workspace: "/work/demo" }));
      answer({ title: "⏰ 晨间简报", workspace: "/old" });
      await loading;
      await vi.waitFor(() => expect(bed.store.title(), load).toBe("⏰ 晨间简报"));
      expect(bed.store.meta()).toMatchObject({ workspace: "/work/demo" });
    }
  });
});

describe("session store: selection prompts of a multi-select drive", () => {
  const prompt = (requestId: string, title: string) =>
    ev("question.requested", { requestId, sessionId: "ses_1", title, options: [{ label: "B" }, { label: "✅ Done selecting" }] });

  it("answers them through the automatic-answer sink, without a card, and ends with the done option", async () => {
    const answers: [string, string][] = [];
    const bed = makeStore({}, { writers: { interactions: { answerSelection: async (id, label) => void answers.push([id, label]) } } });
    const state = bed.store.internals.state;
    state.multiSelect = { toolCallId: "c1", queue: ["B"], doneLabel: "Done" };
    expect(bed.store.eventApplicationSinks(prompt("r0", "Pick one")).map((s) => s.id)).toEqual(["state"]);

    const identity = { signal: new AbortController().signal } as never;
    for (const requestId of ["r1", "r2"]) {
      const sinks = bed.store.eventApplicationSinks(prompt(requestId, "(1 selected) Pick"));
      expect(sinks.map((s) => s.id)).toEqual(["state", "automatic-answer"]);
      await Promise.all(sinks.map((sink) => sink.apply({ event: "message", data: {} }, identity)));
    }
    expect(answers).toEqual([["r1", "B"], ["r2", "✅ Done selecting"]]);
    expect(state.multiSelect).toBeNull();
    expect(projectStore(state).timeline).toEqual([]);
  });
});

