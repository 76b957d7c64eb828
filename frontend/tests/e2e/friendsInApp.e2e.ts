// The friends workspace on the app build, with a world larger than a page (150 friends, 120
// conversations, one pending request, an event feed of three pages): "好友消息" opens the "AI 好友" pane listing the conversations
// in the workspace's order, and "@" in the home composer lists the friends page by page, then a
// chosen friend's shared devices.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { announceServices, saveScreenshot, skipStartupSplash, useTestBed, WORKSPACE_FRAME } from "./support/browser";

const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true });
const ME = "10001";
const FRIENDS = 150;
const CONVERSATIONS = 120;

const friendId = (n: number) => String(20000 + n);
const friendName = (n: number) => `好友${String(n).padStart(3, "0")}`;
// Minutes since each conversation's last message: a permutation, so the newest-first order is
// neither the friends' order nor its reverse.
const minutesAgo = (n: number) => ((n * 37) % CONVERSATIONS) + 1;

async function seedWorld(): Promise<void> {
  const now = Date.now();
  const conversations: Record<string, unknown> = {};
  for (let n = 1; n <= CONVERSATIONS; n += 1) {
    const id = `person:${friendId(n)}`;
    const createdAt = new Date(now - minutesAgo(n) * 60_000).toISOString();
    conversations[id] = {
      messages: [{ seq: 1, conversation: id, peer: friendId(n), direction: "in", kind: "person.text", requestId: `r-${n}`, text: `第${n}条消息`, createdAt, read: true, state: "delivered" }],
    };
  }
  await bed.fakes.control("daemon", "friends/seed", {
    friends: Array.from({ length: FRIENDS }, (_, i) => ({ userId: friendId(i + 1), nickname: friendName(i + 1), remark: "" })),
    requests: [{ id: "q1", requesterId: "30003", recipientId: ME, requesterName: "新朋友", status: "pending", createdAt: new Date(now - 86_400_000).toISOString() }],
    conversations,
    // Friends past the first page of 100 are named by the event feed's peer names.
    events: Array.from({ length: FRIENDS - 100 }, (_, i) => ({ id: `e${i}`, kind: "friend.accepted", peer: friendId(101 + i), peerName: friendName(101 + i), createdAt: new Date(now - 3_600_000).toISOString() })),
    peerDevices: { [friendId(140)]: [{ deviceId: "pc-1", name: "书房电脑" }, { deviceId: "nb-2", name: "笔记本" }] },
  });
}

async function openApp(theme: "dark" | "light" = "light"): Promise<Page> {
  const page = await bed.newPage();
  await page.setViewportSize({ width: 1400, height: 860 });
  await page.addInitScript((preference) => {
    localStorage.setItem("zuvi.theme.preference", preference);
    localStorage.setItem("zuvi:agent-sidebar-docked", "true");
    localStorage.removeItem("zuvi_agent_split_pane_groups");
  }, theme);
  await announceServices(page, bed.serviceUrls());
  await skipStartupSplash(page);
  await page.goto(`${bed.server.url}/`);
  await page.locator(WORKSPACE_FRAME).waitFor();
  return page;
}

beforeEach(async () => {
  await bed.fakes.control("engine", "reset", {});
  await bed.fakes.control("daemon", "reset", {});
  await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
  await seedWorld();
});

describe("friends on the app build", () => {
  it("好友消息 opens AI 好友 with the pending request first, then the conversations newest first", async () => {
    // The first page of conversations: the 100 newest.
    const newestFirst = Array.from({ length: CONVERSATIONS }, (_, i) => i + 1)
      .sort((a, b) => minutesAgo(a) - minutesAgo(b))
      .slice(0, 100);
    for (const theme of ["light", "dark"] as const) {
      const page = await openApp(theme);
      await page.getByRole("button", { name: "好友消息" }).click();
      const tab = page.locator('[data-pane-tab-id="builtin:friends"]');
      await expect.poll(() => tab.textContent()).toContain("AI 好友");
      const pane = page.locator('[data-builtin-pane="friends"]:not([hidden])');
      await pane.locator(".fc-row").nth(100).waitFor();
      expect(await pane.locator(".fc-row .fc-title").allInnerTexts()).toEqual(["新朋友", ...newestFirst.map(friendName)]);
      expect(await pane.locator(".fc-row .fc-preview").nth(1).innerText()).toBe(`第${newestFirst[0]}条消息`);
      await saveScreenshot(page, `friends-in-app-${theme}`);
      await page.close();
    }
  });

  it("@ in the home composer lists the friends a page at a time, then a chosen friend's devices", async () => {
    const page = await openApp();
    const field = page.locator(".tovu-home-composer textarea");
    await field.click();
    await field.pressSequentially("@");
    const picker = page.getByTestId("friend-picker");
    const names = () => picker.locator('[role="option"][data-row-type="me"], [role="option"][data-row-type="friend"]').evaluateAll(
      (rows) => rows.map((row) => row.firstElementChild?.textContent ?? ""),
    );
    // The user himself, then the first thirty friends of the first page.
    await expect.poll(names).toEqual(["我", ...Array.from({ length: 30 }, (_, i) => friendName(i + 1))]);

    // Friend 140 is on the second page: unknown until it is loaded.
    await field.pressSequentially("好友140");
    await expect.poll(names).toEqual([]);
    await picker.getByRole("button", { name: "加载更多好友" }).click();
    await expect.poll(names).toEqual([friendName(140)]);

    await field.pressSequentially(".");
    const devices = picker.locator('[role="option"][data-row-type="device"]');
    await expect.poll(() => devices.allTextContents()).toEqual(["书房电脑共享设备", "笔记本共享设备"]);
    await saveScreenshot(page, "friends-in-app-mention-devices");
    await page.close();
  });
});
