// The pending-send queue delivering to the fake daemon: concurrency limits, the one resend to a
// new session, and sends staged without an owner.
import { beforeEach, describe, expect, it } from "vitest";
import { friendSendQueue, localFriendSends, newConversationTarget, type PendingSend, type ReceptionTarget } from "../../../src/friends/pending";
import { useFriendsBed } from "./friendsBed";

const bed = useFriendsBed();

beforeEach(() => friendSendQueue.reset());

/** A reception send to device `device` of friend 10002. */
function toDevice(id: string, device: string, target: ReceptionTarget = newConversationTarget(null)): PendingSend {
  const text = `请帮忙看看 ${id}`;
  return {
    id,
    conversation: `device:10002:10002:${device}`,
    text,
    createdAt: Date.now(),
    files: [],
    payload: {
      kind: "reception",
      body: { to: `10002/${device}`, text, idempotencyKey: id, sourceSessionId: null, sourceRef: id, workspaceId: null, target, replyOnMissing: "new", sourceKind: "chat" },
    },
  };
}

const live = async () => (await bed.state()).live as { sends: Array<{ idempotencyKey: string; target: ReceptionTarget }>; peakConcurrentSends: number; peakConcurrentPerConversation: number };
const continueTarget: ReceptionTarget = { conversationKind: "agent", mode: "continue", workspaceId: "ws-1", sessionId: "ses-gone", onMissing: "new" };

describe("pending-send queue", () => {
  it("delivers at most 4 at once and one at a time per conversation", async () => {
    await bed.fakes.control("daemon", "friends/live", { sendDelayMs: 120 });
    const sends = ["a", "b", "c", "d", "e"].map((device, n) => toDevice(`s${n}`, device));
    sends.push(toDevice("s5", "a"), toDevice("s6", "a"));
    await Promise.all(sends.map((send) => friendSendQueue.enqueue(send)));
    const state = await live();
    expect(state.peakConcurrentSends).toBe(4);
    expect(state.peakConcurrentPerConversation).toBe(1);
    expect(localFriendSends().map((row) => row.phase)).toEqual(Array(7).fill("accepted"));
  });

  it("resends once to a new session in the same workspace when the continued one is gone", async () => {
    await bed.fakes.control("daemon", "friends/delete-session", { sessionId: "ses-gone" });
    await friendSendQueue.enqueue(toDevice("cont-1", "a", continueTarget));
    const [row] = localFriendSends();
    expect(row).toMatchObject({ id: "cont-1", phase: "accepted" });
    expect((await live()).sends).toMatchObject([{ idempotencyKey: "cont-1-new", target: { ...newConversationTarget("ws-1") } }]);
  });

  it("fails the row when the new session is missing too", async () => {
    await bed.fakes.control("daemon", "friends/delete-session", { sessionId: "ses-gone" });
    await bed.fakes.control("daemon", "script", {
      path: "/frends/reception/send",
      match: { idempotencyKey: "cont-2-new" },
      status: 404,
      body: { ok: false, error: { code: "friend_target_session_missing" } },
    });
    await friendSendQueue.enqueue(toDevice("cont-2", "a", continueTarget));
    expect(localFriendSends()).toMatchObject([{ id: "cont-2", phase: "failed", error: "targetMissing" }]);
    const tried = (await bed.fakes.requests("daemon")).filter((r) => r.path === "/frends/reception/send").map((r) => (r.body as { idempotencyKey: string }).idempotencyKey);
    expect(tried).toEqual(["cont-2", "cont-2-new"]);
  });

  it("fails a send staged after the owner changed with the generic text, sending nothing", async () => {
    bed.signOut();
    const { saved, finished } = friendSendQueue.stage(toDevice("late-1", "a"));
    await expect(saved).rejects.toThrow("stale_owner_context");
    await finished;
    expect(localFriendSends()).toMatchObject([{ id: "late-1", phase: "failed", error: "error" }]);
    expect((await bed.fakes.requests("daemon")).filter((r) => r.path.startsWith("/frends/"))).toEqual([]);
  });
});
