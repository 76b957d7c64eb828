// A pending friend send survives a reload in the browser's own IndexedDB: the daemon hangs the
// first send, the page reloads, and the restored send goes out with the same idempotency key.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { presetFakeShell, saveScreenshot, skipStartupSplash, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "harness", services: ["daemon"], resetDaemonEachTest: true });

async function signIn(page: Page, id: string): Promise<void> {
  await bed.fakes.control("daemon", "login", { user: { id } });
  await page.evaluate(() => window.__harness.auth.sessionTokens.refresh());
}

async function harnessPage(): Promise<Page> {
  const page = await bed.newPage();
  await presetFakeShell(page, bed.serviceShellAnswers());
  await skipStartupSplash(page);
  await bed.openHarness(page);
  await signIn(page, "10001");
  return page;
}

describe("pending friend sends in the browser", () => {
  it.each(["light", "dark"] as const)("offers to delete, once confirmed, only the records the rotated key cannot open (%s theme)", async (theme) => {
    const page = await harnessPage();
    // No friend 10002: the send fails and stays stored as failed.
    await page.evaluate(async () => {
      const pending = window.__harness.friends.pending;
      pending.configurePendingStorage(true, "fixture-pending-store");
      const id = crypto.randomUUID();
      const text = "旧密钥下保存的消息";
      await pending.friendSendQueue.stage({ id, conversation: "person:10002", text, createdAt: Date.now(), files: [], payload: { kind: "send", body: { to: "10002", text, idempotencyKey: id } } }).finished;
    });
    await bed.fakes.control("daemon", "friends/rotate-key", {});
    await page.reload();
    await signIn(page, "10001");
    await page.evaluate((preference) => {
      window.__harness.conversation.applyTheme(preference);
      window.__harness.conversation.mount("pendingRestoreNotice");
      return window.__harness.friends.pending.restoreFriendSends();
    }, theme);
    const notice = page.locator("[data-pending-restore-failed]");
    await notice.waitFor();
    expect(await notice.innerText()).toContain("部分待发消息暂时无法恢复，请重试。原记录已保留。");
    await saveScreenshot(page, `friends-pending-restore-${theme}`);

    await page.locator("[data-discard-unreadable]").click();
    await page.getByRole("button", { name: "删除", exact: true }).click();
    await notice.waitFor({ state: "detached" });
    expect(await page.evaluate(() => window.__harness.friends.pending.listPendingEnvelopes(window.__harness.friends.pending.pendingStorageScope("10001")))).toEqual([]);
    await page.close();
  });

  it("sends a send stored before a reload once, under its own key", async () => {
    await bed.fakes.control("daemon", "friends/seed", { friends: [{ userId: "10002", nickname: "Ann", remark: "", avatar: "", zuviId: "ann" }] });
    await bed.fakes.control("daemon", "script", { method: "POST", path: "/frends/command", match: { operation: "send" }, hang: true, times: 1 });
    const page = await harnessPage();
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
