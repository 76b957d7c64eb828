// The friends pane's "群聊" tab on the app build against the fake daemon: the members panel opens
// by the pane's first width (open at 700 px, closed at 600 px), a message typed and sent with
// Enter lands at the bottom, and a group with file cards (the user's own, and a friend's picture
// that becomes fetchable here after a couple of status polls) and a read ring, in both themes.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { encodePng } from "../../../tests/fixtures/fake-services/puzzle-png.mjs";
import { saveScreenshot, useTestBed } from "./support/browser";
import { openFriendsApp } from "./support/friendsApp";

const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true });
const FRIEND = "20001";
// The fake daemon's signed-in account.
const ME = "10001";

beforeEach(async () => {
  await bed.fakes.control("engine", "reset", {});
  await bed.fakes.control("daemon", "reset", {});
  await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
});

/** A group with the user, a friend and the friend's agent, some chat and a message with files. */
async function seedGroup(me: string): Promise<string> {
  await bed.fakes.control("daemon", "friends/seed", { friends: [{ userId: FRIEND, nickname: "阿明", remark: "" }] });
  const files = JSON.stringify({
    zuviFriendGroupAttachments: 1,
    text: "周末路线图",
    files: [{ name: "路线.png", kind: "image", mime: "image/png", size: 204_800, sha256: "" }, { name: "装备清单.pdf", kind: "file", mime: "application/pdf", size: 52_000, sha256: "" }],
    deliveries: [{ to: FRIEND, requestId: "req-1", ids: [] }],
  });
  // The friend's picture, sent to this account: still arriving for two polls, then here.
  const picture = encodePng(96, 64, (x: number, y: number) => [60 + x, 140, 90 + y * 2]);
  const incoming = JSON.stringify({
    zuviFriendGroupAttachments: 1,
    text: "山顶的照片",
    files: [{ name: "山顶.png", kind: "image", mime: "image/png", size: picture.length, sha256: "" }],
    deliveries: [{ to: `${me}/laptop`, requestId: "req-other", ids: ["att-other"] }, { to: me, requestId: "req-in", ids: ["att-in"] }],
  });
  const arriving = { attachmentStates: { "att-in": { state: "receiving", receivedBytes: 100 } } };
  await bed.fakes.control("daemon", "friends/files", {
    status: { "req-in": [arriving, arriving, { attachmentStates: { "att-in": { state: "ready" } } }] },
    contents: { "att-in": { name: "山顶.png", mime: "image/png", base64: picture.toString("base64") } },
  });
  const chat = Array.from({ length: 24 }, (_, n) => ({ text: `第 ${n + 1} 条：周六早上八点在山脚集合，记得带水。`, senderAccountId: n % 2 ? me : FRIEND, senderName: n % 2 ? "我" : "阿明" }));
  const answer = (await bed.fakes.control("daemon", "friends/groups", {
    groups: [{
      name: "周末爬山",
      creatorId: me,
      members: [
        { accountId: me, memberType: "human", role: "owner", displayName: "我" },
        { accountId: FRIEND, memberType: "human", displayName: "阿明", readThroughSeq: 100 },
        { accountId: FRIEND, deviceId: "box", memberType: "agent", displayName: "阿明 · Office", readThroughSeq: 0 },
      ],
      messages: [...chat, { text: incoming, senderAccountId: FRIEND, senderName: "阿明" }, { text: files, senderAccountId: me, senderName: "我" }],
    }],
  })) as { groupIds: string[] };
  return answer.groupIds[0]!;
}

async function openGroup(page: Page, groupId: string, paneWidth: number): Promise<void> {
  await page.locator(".fc-tab", { hasText: "群聊" }).click();
  await page.evaluate((width) => {
    const pane = document.querySelector<HTMLElement>(".fc-workspace")!;
    pane.style.width = `${width}px`;
    pane.style.flex = "none";
  }, paneWidth);
  await page.locator(`[data-group="${groupId}"]`).click();
  await page.locator(".fc-group-view .fc-thread-title", { hasText: "周末爬山" }).waitFor();
}


describe("the groups tab", () => {
  it.each([
    [700, true],
    [600, false],
  ])("at %i px the members panel starts open: %s", async (width, open) => {
    const page = await openFriendsApp(bed, "dark");
    const groupId = await seedGroup(ME);
    await openGroup(page, groupId, width);
    await page.locator(".fc-group-history .fc-message").first().waitFor();
    await expect.poll(() => page.locator(".fc-group-members").isVisible()).toBe(open);
    await page.close();
  });

  it("sends with Enter to the bottom and shows the file card and read ring in both themes", async () => {
    for (const theme of ["dark", "light"]) {
      await bed.fakes.control("daemon", "reset", {});
      await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
      const page = await openFriendsApp(bed, theme);
      const groupId = await seedGroup(ME);
      await openGroup(page, groupId, 760);
      await page.locator(".fc-attachment", { hasText: "装备清单.pdf" }).waitFor();
      // The friend's picture: fetched through this account's delivery once its status says it is here.
      const photo = page.locator('.fc-attachment[data-attachment-id="att-in"]');
      await photo.locator("img").waitFor();
      expect(await photo.getAttribute("data-state")).toBe("ready");
      const asks = (await bed.fakes.requests("daemon")).filter((r) => r.path === "/frends/reception/files/status" && (r.body as { request?: string } | undefined)?.request === "req-in");
      expect(asks.length).toBeGreaterThanOrEqual(3);
      expect(asks[0]!.body).toEqual({ request: "req-in", direction: "in" });
      const history = page.locator(".fc-group-history");
      await history.evaluate((element) => (element.scrollTop = 0));
      const input = page.locator(".fc-group-input");
      await input.click();
      await input.fill("@所");
      await page.locator(".fc-group-choice").first().waitFor();
      expect(await page.locator(".fc-group-choice").first().textContent()).toContain("所有人");
      await input.press("Enter");
      expect(await input.inputValue()).toBe("@All ");
      await input.pressSequentially("出发啦");
      await input.press("Enter");
      await page.locator(".fc-message-out", { hasText: "@All 出发啦" }).waitFor();
      await expect.poll(() => history.evaluate((e) => Math.round(e.scrollHeight - e.scrollTop - e.clientHeight))).toBeLessThanOrEqual(2);
      const posted = (await bed.fakes.requests("daemon")).filter((r) => r.method === "POST" && r.path === `/frends/groups/${groupId}/messages`);
      expect((posted.at(-1)!.body as { mentions: string[] }).mentions).toEqual(["All"]);
      // The ring of the file message: the friend read it, the friend's agent did not.
      const fileMessage = page.locator(".fc-message-out", { hasText: "装备清单.pdf" });
      await page.locator(".fc-message", { hasText: "山顶的照片" }).scrollIntoViewIfNeeded();
      await saveScreenshot(page, `friend-group-incoming-file-${theme}`);
      await fileMessage.scrollIntoViewIfNeeded();
      expect(await fileMessage.locator(".fc-group-ring").getAttribute("aria-label")).toBe("1/2 已读，点击查看详情");
      await saveScreenshot(page, `friend-group-card-${theme}`);
      await fileMessage.locator(".fc-group-ring").click();
      await fileMessage.locator(".fc-group-readers").waitFor();
      await saveScreenshot(page, `friend-group-${theme}`);
      // The creator's group settings offer this machine's workspaces and the engine's models.
      await page.locator(".fc-group-action", { hasText: "群配置" }).click();
      const dialog = page.getByRole("dialog", { name: "群配置" });
      await dialog.locator(".fc-group-model-picker button").first().click();
      await saveScreenshot(page, `friend-group-settings-${theme}`);
      await page.getByRole("button", { name: /OpenAI/ }).click();
      await page.getByText("GPT X", { exact: true }).click();
      expect(await dialog.locator('input[placeholder="provider/model"]').inputValue()).toBe("openai/gpt-x");
      expect(await dialog.locator("datalist option").count()).toBeGreaterThan(0);
      await dialog.getByRole("button", { name: "保存" }).click();
      await page.locator(".fc-notice", { hasText: "已更新群配置" }).waitFor();
      const saved = (await bed.fakes.requests("daemon")).filter((r) => r.method === "PATCH" && r.path === `/frends/groups/${groupId}/settings`);
      expect(saved.at(-1)!.body).toMatchObject({ modelProvider: "openai", modelId: "gpt-x" });
      await page.close();
    }
  });
});
