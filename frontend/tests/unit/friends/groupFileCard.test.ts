// Group file cards: which delivery of a group file message this device fetches from, the
// attachment ids, and the transfer states polled from the fake daemon on a manual clock (every
// 1.5 s, stopping once settled, after 30 polls, and when the card goes away).
import { createRoot } from "solid-js";
import { afterEach, describe, expect, it } from "vitest";
import type { GroupAttachments, GroupFile } from "../../../src/friends/groups/attachmentTexts";
import { attachmentIds, createFileStatusPoll, deliveryForUser, FILE_POLL_LIMIT } from "../../../src/friends/groups/groupFileCard";
import { createManualClock, flushIo, until, type ManualClock } from "../../support/manualClock";
import { useFriendsBed } from "./friendsBed";

const bed = useFriendsBed();
const roots: Array<() => void> = [];
const ME = "10001";
const file = (name: string, sha256 = ""): GroupFile => ({ name, kind: "file", mime: "application/pdf", size: 10, sha256 });

afterEach(() => {
  for (const dispose of roots.splice(0)) dispose();
});

describe("the delivery a device fetches from", () => {
  const to = (...targets: string[]): GroupAttachments => ({ text: "", files: [file("a.pdf")], deliveries: targets.map((t, i) => ({ to: t, requestId: `r${i}`, ids: [] })) });

  it.each([
    ["the first, for a message the user sent", to("20001", `${ME}/pc`), true, "pc", "r0", "out"],
    ["the one to this device before the account", to("20001", ME, `${ME}/pc`), false, "pc", "r2", "in"],
    ["the account's person copy next", to("20001", `${ME}/laptop`, ME), false, "pc", "r2", "in"],
    ["any of the user's devices last", to("20001", `${ME}/laptop`), false, "pc", "r1", "in"],
    ["none that concerns the user", to("20001", "30001/box"), false, "pc", null, null],
    ["none when the user's message lists none", to(), true, "pc", null, null],
  ])("%s", (_name, attachments, sent, device, request, direction) => {
    const chosen = deliveryForUser(attachments, sent, ME, device);
    expect(chosen ? [chosen.delivery.requestId, chosen.direction] : [null, null]).toEqual([request, direction]);
  });

  it("takes each file's id from the delivery, else its digest, else request id and index", () => {
    const files = [file("a"), file("b", "d".repeat(64)), file("c")];
    expect(attachmentIds({ to: ME, requestId: "req", ids: ["att-a"] }, files)).toEqual(["att-a", "d".repeat(64), "req-2"]);
  });
});

describe("the transfer states of a card", () => {
  const statusAsks = async (request: string) =>
    ((await bed.state()).files as { actions: Array<{ action: string; body: { request: string } }> }).actions.filter((a) => a.action === "status" && a.body.request === request).length;

  function mount(clock: ManualClock, request: string, direction: "in" | "out", ids: string[]) {
    let poll!: ReturnType<typeof createFileStatusPoll>;
    let dispose!: () => void;
    createRoot((done) => {
      dispose = done;
      poll = createFileStatusPoll({ request, direction, ids, timers: clock });
    });
    roots.push(dispose);
    return { poll, dispose };
  }

  it("polls every 1.5 s until the files have arrived", async () => {
    const receiving = { attachmentStates: { "att-1": { state: "receiving", receivedBytes: 4 } } };
    await bed.fakes.control("daemon", "friends/files", { status: { "req-1": [receiving, receiving, { attachmentStates: { "att-1": { state: "ready" } } }] } });
    const clock = createManualClock();
    const { poll } = mount(clock, "req-1", "in", ["att-1"]);
    await poll.refresh();
    expect(poll.states()["att-1"]).toEqual({ state: "receiving", receivedBytes: 4 });
    await clock.advance(1_499);
    expect(await statusAsks("req-1")).toBe(1);
    await clock.advance(1);
    await until(async () => (await statusAsks("req-1")) === 2);
    await clock.advance(1_500);
    await until(() => poll.states()["att-1"]?.state === "ready");
    await clock.advance(15_000);
    await flushIo();
    expect(await statusAsks("req-1")).toBe(3);
    expect(clock.pendingDelays()).toEqual([]);
  });

  it("counts an incoming file the daemon already holds as here", async () => {
    await bed.fakes.control("daemon", "friends/files", { local: { "att-2": "/tmp/got.pdf" } });
    const clock = createManualClock();
    const { poll } = mount(clock, "req-2", "in", ["att-2"]);
    await poll.refresh();
    expect(poll.states()["att-2"]?.state).toBe("ready");
    expect(clock.pendingDelays()).toEqual([]);
  });

  it("gives up after 30 polls, starts counting again on refresh, and stops when the card goes away", async () => {
    const clock = createManualClock();
    const { poll, dispose } = mount(clock, "req-3", "out", ["att-3"]);
    await poll.refresh();
    // Each poll is a real request: the next one is due only once its answer has come back.
    for (let n = 0; n < FILE_POLL_LIMIT; n += 1) {
      await until(() => clock.pendingDelays().length === 1);
      await clock.advance(1_500);
    }
    await until(async () => (await statusAsks("req-3")) === 1 + FILE_POLL_LIMIT);
    for (let n = 0; n < 3; n += 1) await clock.advance(1_500);
    expect(await statusAsks("req-3")).toBe(1 + FILE_POLL_LIMIT);
    expect(clock.pendingDelays()).toEqual([]);
    await poll.refresh();
    expect(clock.pendingDelays()).toEqual([1_500]);
    dispose();
    expect(clock.pendingDelays()).toEqual([]);
    await clock.advance(3_000);
    expect(await statusAsks("req-3")).toBe(2 + FILE_POLL_LIMIT);
  });
});
