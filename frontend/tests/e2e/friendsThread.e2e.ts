// A friend's thread on the app build against the fake daemon: a message typed and sent with Enter
// goes through its pending phases to the delivered message (one `send` with the row's key), and
// the reading position survives a reload (the same message back at its offset).
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { saveScreenshot, useTestBed, WORKSPACE_FRAME } from "./support/browser";
import { openFriendsApp, openFriendsPane } from "./support/friendsApp";

const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true });
const FRIEND = "20001";
const THREAD = `person:${FRIEND}`;

beforeEach(async () => {
  await bed.fakes.control("engine", "reset", {});
  await bed.fakes.control("daemon", "reset", {});
  await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
});

/** 300 messages, alternating between the friend and the user, the oldest a day ago. */
function longThread() {
  const start = Date.now() - 86_400_000;
  return Array.from({ length: 300 }, (_, n) => ({
    seq: n + 1, conversation: THREAD, peer: FRIEND, direction: n % 3 === 0 ? "out" : "in", kind: "person.text", requestId: `r-${n + 1}`,
    text: n % 7 === 0 ? `第 ${n + 1} 条：一段稍长的消息，用来让气泡换行，看看中文排版是否正常。`.repeat(2) : `第 ${n + 1} 条消息`,
    createdAt: new Date(start + n * 60_000).toISOString(), read: true, peerRead: false, state: "delivered",
  }));
}

const openApp = (theme: string) => openFriendsApp(bed, theme);

/** The first message reaching below the history's top, and its offset from that top. */
const firstVisible = (page: Page) =>
  page.evaluate(() => {
    const scroller = document.querySelector(".fc-history")!;
    const top = scroller.getBoundingClientRect().top;
    const row = [...scroller.querySelectorAll<HTMLElement>("[data-anchor-key]")].find((element) => element.getBoundingClientRect().bottom > top + 1)!;
    return { key: row.dataset.anchorKey!, offset: row.getBoundingClientRect().top - top };
  });

const sendsLogged = async () =>
  (await bed.fakes.requests("daemon")).filter((r) => r.path === "/frends/command" && (r.body as { operation?: string })?.operation === "send");

describe("a friend's thread on the app", () => {
  it("sends with Enter through saving and sending to delivered, and reopens at the same message after a reload", async () => {
    await bed.fakes.control("daemon", "friends/seed", {
      friends: [{ userId: FRIEND, nickname: "阿明", remark: "" }],
      conversations: { [THREAD]: { messages: longThread() } },
      sendState: "queued",
    });
    const page = await openApp("light");
    await page.locator(`.fc-row[data-conversation="${THREAD}"]`).click();
    await page.locator('[data-anchor-key="request:r-300"]').waitFor();

    // Every phase the pending row shows, in order, and the row's id.
    await page.evaluate(() => {
      const seen: string[] = [];
      (window as unknown as { __phases: string[] }).__phases = seen;
      new MutationObserver(() => {
        for (const row of document.querySelectorAll<HTMLElement>(".fc-pending")) {
          const phase = row.querySelector(".fc-phase")?.textContent ?? "";
          const entry = `${row.dataset.pendingId}|${phase}`;
          if (phase && seen.at(-1) !== entry) seen.push(entry);
        }
      }).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    });
    const input = page.locator(".fc-input");
    await input.click();
    await input.fill("你好");
    await input.press("Enter");

    const sent = page.locator(".fc-message-out:not(.fc-pending)").filter({ hasText: "你好" });
    await sent.waitFor();
    await expect.poll(() => sent.locator(".fc-delivery").textContent()).toBe("等待对方接收");
    const phases = await page.evaluate(() => (window as unknown as { __phases: string[] }).__phases);
    const rowId = phases[0]!.split("|")[0]!;
    expect(phases.map((entry) => entry.split("|")[1])).toEqual(["正在保存…", "发送中…"]);
    expect(phases.every((entry) => entry.startsWith(`${rowId}|`))).toBe(true);
    const sends = await sendsLogged();
    expect(sends.map((r) => (r.body as { params: Record<string, unknown> }).params)).toEqual([{ to: FRIEND, text: "你好", idempotencyKey: rowId }]);
    expect(await input.inputValue()).toBe("");

    // The friend's side receives it: the label follows the change feed.
    const state = (await bed.fakes.control("daemon", "friends/state", undefined, "GET")) as { conversations: Record<string, { messages: Array<{ requestId: string; clientRequestKey: string }> }> };
    const delivered = state.conversations[THREAD]!.messages.find((m) => m.clientRequestKey === rowId)!;
    await bed.fakes.control("daemon", "friends/move", { requestId: delivered.requestId, state: "delivered" });
    await expect.poll(() => sent.locator(".fc-delivery").textContent()).toBe("已送达");
    expect(await page.locator(".fc-pending").count()).toBe(0);
    await saveScreenshot(page, "friends-thread-sent-light");

    // Read further up, let the position save, reload and come back to the same message.
    await page.locator(".fc-history").evaluate((scroller) => scroller.scrollBy(0, -900));
    await page.waitForTimeout(400);
    const before = await firstVisible(page);
    expect(before.key).not.toBe("request:r-300");
    await page.reload();
    await page.locator(WORKSPACE_FRAME).waitFor();
    await openFriendsPane(page);
    const anchor = page.locator(`.fc-history [data-anchor-key="${before.key}"]`);
    await anchor.waitFor();
    await expect.poll(async () => {
      const after = await firstVisible(page);
      return after.key === before.key && Math.abs(after.offset - before.offset) <= 2;
    }).toBe(true);
    await page.close();
  });
});

describe("a friend's thread in the dark theme", () => {
  it("shows an expired message, and a failed send with retry and discard until it goes through", async () => {
    const now = Date.now();
    const messages = ["周末去爬山吗？", "好呀，几点出发", "早上八点，老地方见"].map((text, n) => ({
      seq: n + 1, conversation: THREAD, peer: FRIEND, direction: n === 1 ? "out" : "in", kind: "person.text", requestId: `d-${n + 1}`, text,
      createdAt: new Date(now - (3 - n) * 60_000).toISOString(), read: true, peerRead: n === 1, state: "delivered",
    }));
    await bed.fakes.control("daemon", "friends/seed", { friends: [{ userId: FRIEND, nickname: "阿明", remark: "" }], conversations: { [THREAD]: { messages } } });
    await bed.fakes.control("daemon", "friends/expire", { conversation: THREAD, seq: 1 });
    await bed.fakes.control("daemon", "script", { method: "POST", path: "/frends/command", match: { operation: "send" }, times: 1, status: 503, body: { ok: false, error: { code: "friend_offline" } } });
    const page = await openApp("dark");
    await page.locator(`.fc-row[data-conversation="${THREAD}"]`).click();
    await page.locator('[data-anchor-key="request:d-3"]').waitFor();
    expect(await page.locator('[data-anchor-key="request:d-1"] .fc-expired').textContent()).toBe("此消息的本地保存期限已过");
    expect(await page.locator('[data-anchor-key="request:d-2"] .fc-delivery').textContent()).toBe("已读");

    await page.locator(".fc-input").fill("第一行");
    await page.locator(".fc-input").press("Shift+Enter");
    await page.locator(".fc-input").pressSequentially("第二行");
    expect(await page.locator(".fc-input").inputValue()).toBe("第一行\n第二行");
    await page.locator(".fc-input").press("Enter");
    const failed = page.locator('.fc-pending[data-phase="failed"]');
    await failed.waitFor();
    expect(await failed.locator(".fc-phase").textContent()).toBe("发送未确认");
    await saveScreenshot(page, "friends-thread-failed-dark");

    await failed.getByRole("button", { name: "重试发送" }).click();
    const sent = page.locator(".fc-message-out:not(.fc-pending)").filter({ hasText: "第二行" });
    await sent.waitFor();
    expect(await page.locator(".fc-pending").count()).toBe(0);
    expect((await sendsLogged()).map((r) => (r.body as { params: { text: string } }).params.text)).toEqual(["第一行\n第二行", "第一行\n第二行"]);
    await page.close();
  });
});
