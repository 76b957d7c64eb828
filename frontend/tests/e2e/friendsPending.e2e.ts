// A pending friend send survives a reload in the browser's own IndexedDB: the daemon hangs the
// first send, the page reloads, and the restored send goes out with the same idempotency key.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { presetFakeShell, skipStartupSplash, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "harness", services: ["daemon"], resetDaemonEachTest: true });

async function signIn(page: Page, id: string): Promise<void> {
  await bed.fakes.control("daemon", "login", { user: { id } });
  await page.evaluate(() => window.__harness.auth.sessionTokens.refresh());
}

describe("pending friend sends in the browser", () => {
  it("sends a send stored before a reload once, under its own key", async () => {
    await bed.fakes.control("daemon", "friends/seed", { friends: [{ userId: "10002", nickname: "Ann", remark: "", avatar: "", zuviId: "ann" }] });
    await bed.fakes.control("daemon", "script", { method: "POST", path: "/frends/command", match: { operation: "send" }, hang: true, times: 1 });
    const page = await bed.newPage();
    await presetFakeShell(page, bed.serviceShellAnswers());
    await skipStartupSplash(page);
    await bed.openHarness(page);
    await signIn(page, "10001");
    const id = await page.evaluate(async () => {
      const pending = window.__harness.friends.pending;
      pending.configurePendingStorage(true, "fixture-pending-store");
      const id = crypto.randomUUID();
      const text = "刷新之后也要送达";
      await pending.friendSendQueue.stage({
        id, conversation: "person:10002", text, createdAt: Date.now(), files: [],
        payload: { kind: "send", body: { to: "10002", text, idempotencyKey: id } },
      }).saved;
      return id;
    });
    await bed.fakes.requestsSeen("daemon", "POST", "/frends/command");

    await page.reload();
    await signIn(page, "10001");
    await page.evaluate(() => window.__harness.friends.pending.restoreFriendSends());
    await expect.poll(() => page.evaluate(() => window.__harness.friends.pending.localFriendSends().map((row) => `${row.id}:${row.phase}`))).toEqual([`${id}:accepted`]);

    const sends = (await bed.fakes.requests("daemon")).filter((r) => r.path === "/frends/command" && (r.body as { operation?: string } | undefined)?.operation === "send");
    expect(sends.map((r) => (r.body as { params: { idempotencyKey: string } }).params.idempotencyKey)).toEqual([id, id]);
    const state = (await bed.fakes.control("daemon", "friends/state", undefined, "GET")) as { conversations: Record<string, { messages: Array<{ clientRequestKey: string }> }> };
    expect(state.conversations["person:10002"]!.messages.map((m) => m.clientRequestKey)).toEqual([id]);
    expect(await page.evaluate(() => window.__harness.friends.pending.listPendingEnvelopes(window.__harness.friends.pending.pendingStorageScope("10001")))).toEqual([]);
    await page.close();
  });
});
