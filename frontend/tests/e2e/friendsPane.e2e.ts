// The friends pane in Chromium: the lazily loaded workspace lists the seeded conversations in the
// workspace's order (a pending friend request first, then pinned, then newest), and a peer handed
// to the pane opens that friend's thread.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { presetFakeShell, saveScreenshot, skipStartupSplash, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "harness", services: ["daemon"], resetDaemonEachTest: true });
const ME = "10001";

function message(conversation: string, peer: string, seq: number, minutesAgo: number, text: string, read = true) {
  const createdAt = new Date(Date.now() - minutesAgo * 60_000).toISOString();
  return { seq, conversation, peer, direction: "in", kind: "person.text", requestId: `r-${conversation}-${seq}`, text, createdAt, read, state: "delivered" };
}

async function seedWorld(): Promise<void> {
  await bed.fakes.control("daemon", "friends/seed", {
    friends: [
      { userId: "20001", nickname: "阿明", remark: "" },
      { userId: "20002", nickname: "Bo", remark: "老板" },
    ],
    requests: [{ id: "q1", requesterId: "30003", recipientId: ME, requesterName: "新朋友", status: "pending", createdAt: new Date(Date.now() - 86_400_000).toISOString() }],
    conversations: {
      "person:20001": { messages: [message("person:20001", "20001", 1, 90, "早上好"), message("person:20001", "20001", 2, 2, "晚上一起吃饭吗？", false)] },
      "person:20002": { messages: [message("person:20002", "20002", 1, 30, "报告发我")] },
    },
  });
}

async function panePage(): Promise<Page> {
  const page = await bed.newPage();
  page.setDefaultTimeout(8000);
  await presetFakeShell(page, bed.serviceShellAnswers());
  await skipStartupSplash(page);
  await bed.openHarness(page);
  await bed.fakes.control("daemon", "login", { user: { id: ME } });
  await page.evaluate(() => window.__harness.auth.sessionTokens.refresh());
  return page;
}

const rowTitles = (page: Page) => page.locator(".fc-row .fc-title").allInnerTexts();

describe("the friends pane in the browser", () => {
  it("lists the conversations in order and opens a handed-over peer (both themes)", async () => {
    await seedWorld();
    const page = await panePage();
    await page.evaluate(() => window.__harness.conversation.mount("friendsPane"));
    await page.locator(".fc-row").nth(2).waitFor();
    expect(await rowTitles(page)).toEqual(["新朋友", "阿明", "老板"]);
    const previews = await page.locator(".fc-row .fc-preview").allInnerTexts();
    expect(previews).toEqual(["申请添加你为好友", "晚上一起吃饭吗？", "报告发我"]);
    expect(await page.locator(".fc-row .fc-unread").allInnerTexts()).toEqual(["1", "1"]);
    expect(await page.locator(".tovu-agent").count()).toBe(1);

    await page.evaluate(() => (window as unknown as { __friendsPanePeer(id: string): void }).__friendsPanePeer("20002"));
    // The thread opens; in a pane this narrow it takes the place of the list.
    await page.locator('.fc-row[data-selected][data-conversation="person:20002"]').waitFor({ state: "attached" });
    await expect.poll(() => page.locator(".fc-thread-title").textContent()).toBe("老板");
    await page.locator('[data-anchor-key="request:r-person:20002-1"]').waitFor();

    for (const theme of ["light", "dark"] as const) {
      await page.evaluate((preference) => window.__harness.conversation.applyTheme(preference), theme);
      await saveScreenshot(page, `friends-pane-${theme}`);
    }
    await page.close();
  });
});
