// The friends workspace's frame in Chromium: the sidebar's width by the container's width (and one
// column with a back button when narrow), avatars that are never fetched from addresses they must
// not use, the request badge, the contacts' add / remark / remove, the "me" view's setup retry and
// diagnostics, and the bubble colours of both themes.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { presetFakeShell, saveScreenshot, skipStartupSplash, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "harness", services: ["daemon"], resetDaemonEachTest: true });
const ME = "10001";
// An invitation token: 32 bytes in unpadded URL-safe base64.
const TOKEN = `${"k".repeat(42)}A`;
const BAD_AVATARS = ["//cdn/x.png", "http://203.0.113.9/a.png", "https://203.0.113.9/a b.png"];

interface FakeShellCall {
  kind: string;
  cmd?: string;
  args?: Record<string, unknown> | null;
}

function message(conversation: string, peer: string, seq: number, direction: "in" | "out", text: string, minutesAgo: number) {
  const createdAt = new Date(Date.now() - minutesAgo * 60_000).toISOString();
  return { seq, conversation, peer, direction, kind: "person.text", requestId: `r-${conversation}-${seq}`, text, createdAt, read: true, state: "delivered" };
}

async function seedWorld(): Promise<void> {
  const day = new Date(Date.now() - 86_400_000).toISOString();
  const thread = "person:20001";
  const device = `device:${ME}:${ME}:fixture-device`;
  await bed.fakes.control("daemon", "friends/seed", {
    friends: [
      { userId: "20001", nickname: "阿明", remark: "", avatar: BAD_AVATARS[0] },
      { userId: "20002", nickname: "Bo", remark: "老板", avatar: BAD_AVATARS[1] },
      { userId: "20003", nickname: "Cy", remark: "", avatar: BAD_AVATARS[2] },
    ],
    requests: [
      { id: "q1", requesterId: "30003", recipientId: ME, requesterName: "新朋友", status: "pending", createdAt: day },
      // Neither counts: one is addressed to someone else, the other was answered.
      { id: "q2", requesterId: "30004", recipientId: "99999", requesterName: "别人的", status: "pending", createdAt: day },
      { id: "q3", requesterId: "30005", recipientId: ME, requesterName: "旧申请", status: "declined", createdAt: day },
    ],
    invites: [{ id: "i1", token: TOKEN, link: `dadezad://invite/${TOKEN}`, createdAt: day, revoked: false }],
    conversations: {
      // A thread with the user's own device: the messages tab lists it under the device group.
      [device]: { messages: [{ ...message(device, ME, 1, "out", "整理一下本周的会议纪要", 40), kind: "device.request" }] },
      [thread]: {
        messages: [
          message(thread, "20001", 1, "in", "晚上一起吃饭吗？我们可以去新开的那家川菜馆，听说水煮鱼很好吃。", 30),
          message(thread, "20001", 2, "out", "好的，七点见！顺便把周报带上。", 20),
          message(thread, "20001", 3, "in", "没问题 👍", 10),
        ],
      },
    },
  });
}

async function openPane(width: number, theme: "dark" | "light" = "dark", watch?: (url: string) => void): Promise<Page> {
  const page = await bed.newPage();
  // Requests are intercepted before any leave the page, so an avatar fetch cannot slip past.
  if (watch) {
    await page.route("**/*", (route) => {
      watch(route.request().url());
      return route.continue();
    });
  }
  page.setDefaultTimeout(8000);
  await page.setViewportSize({ width: Math.max(width, 600), height: 640 });
  // The browser profile is shared by the file's pages: each starts without a remembered thread.
  await page.addInitScript(() => localStorage.clear());
  await presetFakeShell(page, { ...bed.serviceShellAnswers(), desktop_copy_text: null });
  await skipStartupSplash(page);
  await bed.openHarness(page);
  await bed.fakes.control("daemon", "login", { user: { id: ME } });
  await page.evaluate(
    async ({ width, theme }) => {
      const { auth, conversation } = window.__harness;
      await auth.sessionTokens.refresh();
      conversation.applyTheme(theme);
      conversation.mount("friendsPane", { width });
    },
    { width, theme },
  );
  await page.locator('.fc-row[data-conversation="person:20001"]').waitFor();
  return page;
}

const width = (page: Page, selector: string) => page.locator(selector).evaluate((element) => Math.round(element.getBoundingClientRect().width));
const commandsSent = async (operation: string) =>
  (await bed.fakes.requests("daemon"))
    .filter((r) => r.method === "POST" && r.path === "/frends/command")
    .map((r) => r.body as { operation: string; params?: Record<string, unknown> })
    .filter((body) => body.operation === operation);

describe("the friends workspace frame in the browser", () => {
  it("sizes the sidebar by the container and goes to one column with a back button when narrow", async () => {
    await seedWorld();
    for (const [pane, sidebar] of [
      [1280, 232],
      [800, 196],
    ] as const) {
      const page = await openPane(pane);
      expect(await width(page, ".fc-sidebar")).toBe(sidebar);
      await page.locator('.fc-row[data-conversation="person:20001"]').click();
      await page.locator(".fc-thread").waitFor();
      expect(await page.locator(".fc-thread .fc-back").isVisible()).toBe(false);
      await page.close();
    }
    const page = await openPane(600);
    expect(await width(page, ".fc-sidebar")).toBe(600);
    await page.locator('.fc-row[data-conversation="person:20001"]').click();
    await page.locator(".fc-thread").waitFor();
    expect(await page.locator(".fc-sidebar").isVisible()).toBe(false);
    expect(await width(page, ".fc-thread")).toBe(600);
    await page.locator(".fc-thread .fc-back").click();
    await page.locator(".fc-sidebar").waitFor();
    expect(await page.locator(".fc-thread").count()).toBe(0);
    await page.close();
  });

  it("never fetches unsafe avatar URLs, keeps the initials, and counts only pending requests to the user", async () => {
    await seedWorld();
    const fetched: string[] = [];
    const pane = await openPane(1280, "dark", (url) => /203\.0\.113\.9|cdn\/x\.png|a%20b/.test(url) && void fetched.push(url));
    await pane.locator('.fc-tab[data-tab="contacts"]').click();
    await pane.locator('[data-friend-id="20003"]').waitFor();
    expect(await pane.locator("[data-friend-id] [data-peer-avatar]").allInnerTexts()).toEqual(["阿", "老", "C"]);
    expect(await pane.locator("[data-friend-id] [data-peer-avatar] img").count()).toBe(0);
    expect(await pane.locator('.fc-tab[data-tab="messages"] .fc-tab-badge').innerText()).toBe("1");
    expect(fetched).toEqual([]);
    await pane.close();
  });

  it("adds a friend by invitation, sets a remark and asks before removing a friend", async () => {
    await seedWorld();
    const page = await openPane(1280);
    await page.locator('.fc-tab[data-tab="contacts"]').click();
    await page.getByLabel("邀请链接").fill(TOKEN);
    await page.getByRole("button", { name: "发送好友申请" }).click();
    await expect.poll(() => page.locator(".fc-notice").textContent()).toBe("好友申请已发送");
    expect((await commandsSent("add")).map((b) => b.params)).toEqual([{ invite: TOKEN }]);

    await page.locator('[data-friend-id="20001"]').click({ button: "right" });
    await page.getByRole("menuitem", { name: "设置备注" }).click();
    const prompt = page.getByRole("dialog", { name: "设置备注 · 阿明" });
    await prompt.locator("input").fill("  明哥  ");
    await prompt.getByRole("button", { name: "保存" }).click();
    await expect.poll(() => page.locator('[data-friend-id="20001"] .fc-title').textContent()).toBe("明哥");
    expect((await commandsSent("remark")).map((b) => b.params)).toEqual([{ peer: "20001", name: "明哥" }]);

    await page.locator('[data-friend-id="20003"]').click({ button: "right" });
    await page.getByRole("menuitem", { name: "删除好友" }).waitFor();
    await saveScreenshot(page, "friends-workspace-contacts-menu");
    await page.getByRole("menuitem", { name: "删除好友" }).click();
    const confirm = page.getByRole("dialog", { name: "删除好友" });
    expect(await confirm.textContent()).toContain("确定解除与 Cy 的好友关系吗？");
    expect(await commandsSent("remove")).toEqual([]);
    await confirm.getByRole("button", { name: "删除好友" }).click();
    await page.locator('[data-friend-id="20003"]').waitFor({ state: "detached" });
    expect((await commandsSent("remove")).map((b) => b.params)).toEqual([{ peer: "20003" }]);
    await page.close();
  });

  it("shows setupFailed with a retry that runs prepare, and copies redacted diagnostics to the shell's clipboard", async () => {
    await seedWorld();
    await bed.fakes.control("daemon", "friends/live", { ready: false });
    const page = await openPane(1280);
    await page.locator(".fc-me-open").click();
    const setup = page.locator(".fc-setup");
    await expect.poll(() => setup.textContent()).toContain("本机通信身份未能准备好");
    const prepares = async () => (await bed.fakes.requests("daemon")).filter((r) => r.path === "/frends/chat/prepare");
    // Counted once no load runs (the sidebar's refresh is enabled again), so only the retry's prepare follows.
    await expect.poll(() => page.getByRole("button", { name: "刷新" }).isEnabled()).toBe(true);
    const before = (await prepares()).length;
    await setup.getByRole("button", { name: "重试" }).click();
    await expect.poll(async () => (await prepares()).slice(before).some((r) => (r.body as { force?: boolean } | null)?.force === true)).toBe(true);
    // Still not ready: the line stays, with its retry.
    await setup.getByRole("button", { name: "重试" }).waitFor();
    await page.locator('.fc-device[data-device-id="fixture-device"]').waitFor();
    await saveScreenshot(page, "friends-workspace-me");

    await page.getByRole("button", { name: "复制诊断信息" }).click();
    await expect.poll(() => page.locator(".fc-notice").textContent()).toBe("诊断信息已复制");
    const calls = await page.evaluate(() => (window as unknown as { __ZUVI_FAKE_SHELL__: { calls: FakeShellCall[] } }).__ZUVI_FAKE_SHELL__.calls);
    const copied = calls.filter((call) => call.cmd === "desktop_copy_text").map((call) => JSON.parse(String(call.args?.text)));
    expect(copied).toHaveLength(1);
    expect(copied[0]).toMatchObject({ schema: "zuvi.friends.diagnostics/v1", ui: { ready: false, ownDeviceCount: 1 } });
    expect(JSON.stringify(copied[0])).not.toContain(ME);
    await page.close();
  });

  it("draws outgoing bubbles dark green, and light green with the light theme (screenshots at 1280 and 600 px)", async () => {
    await seedWorld();
    for (const theme of ["dark", "light"] as const) {
      for (const pane of [1280, 600]) {
        const page = await openPane(pane, theme);
        await page.locator('.fc-row[data-conversation="person:20001"]').click();
        const out = page.locator(".fc-bubble-out").first();
        await out.waitFor();
        await page.locator(".fc-bubble-in").first().waitFor();
        const colours = await out.evaluate((element) => {
          const style = getComputedStyle(element);
          return { background: style.backgroundColor, color: style.color };
        });
        expect(colours).toEqual(
          theme === "dark" ? { background: "rgb(37, 93, 59)", color: "rgb(238, 252, 242)" } : { background: "rgb(149, 236, 105)", color: "rgb(17, 24, 39)" },
        );
        expect(await page.evaluate(() => document.documentElement.getAttribute("data-zuvi-theme"))).toBe(theme);
        await saveScreenshot(page, `friends-workspace-${theme}-${pane}`);
        if (pane === 1280) {
          // The side panel pinned open beside the thread.
          await page.getByRole("button", { name: "显示或隐藏侧栏" }).click();
          await page.getByRole("complementary", { name: "会话与上下文" }).waitFor();
          await saveScreenshot(page, `friends-workspace-${theme}-panel`);
        }
        await page.close();
      }
    }
  });
});
