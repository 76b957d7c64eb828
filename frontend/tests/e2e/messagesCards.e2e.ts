// The messages page's card conversation and add tab on the app build: a file card's link opens
// only after the user confirmed its host, opening the conversation marks the cards read, an
// invitation claimed by nobody past its expiry reads as expired, and a token sends `add`.
import type { Page } from "playwright-core";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { announceServices, saveScreenshot, skipStartupSplash, useTestBed, WORKSPACE_FRAME } from "./support/browser";

const ME_CLOUD = "1001";
const ME = "10001";
const PEER = "77";
const minutesAgo = (n: number) => new Date(Date.now() - n * 60_000).toISOString();

const CARDS = [
  { id: "k1", type: "text", sender_id: ME_CLOUD, receiver_id: PEER, status: "read", text: "周末的资料我发你了", created_at: minutesAgo(50) },
  { id: "k2", type: "file", sender_id: PEER, receiver_id: ME_CLOUD, status: "delivered", payload: { fileName: "季度报告.pdf", url: "https://files.example.com/r/q3.pdf" }, created_at: minutesAgo(40) },
  { id: "k3", type: "app_invite", sender_id: PEER, receiver_id: ME_CLOUD, status: "delivered", payload: { appId: "vote", appName: "投票助手" }, created_at: minutesAgo(30) },
  { id: "k4", type: "agent_share", sender_id: PEER, receiver_id: ME_CLOUD, status: "delivered", payload: { title: "旅行计划", url: "https://share.example.com/s/1" }, created_at: minutesAgo(20), expires_at: minutesAgo(5) },
  { id: "k5", type: "contact", sender_id: PEER, receiver_id: ME_CLOUD, status: "delivered", payload: { nickname: "小红", zuvi_id: "xiaohong" }, created_at: minutesAgo(10) },
];

describe("the messages page's cards and contacts", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon", "cloud"], signedIn: true, resetDaemonEachTest: true });
  const pages: Page[] = [];
  beforeEach(async () => {
    await bed.fakes.control("cloud", "reset", {});
    await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
  });
  afterEach(async () => {
    await Promise.all(pages.splice(0).map((page) => page.close().catch(() => {})));
  });

  async function open(path: string, theme: "light" | "dark" = "light"): Promise<Page> {
    const page = await bed.newPage();
    pages.push(page);
    page.setDefaultTimeout(10_000);
    await page.addInitScript((chosen) => {
      localStorage.setItem("zuvi.theme.preference", chosen);
      // Links leave through the browser here (no shell): record where, open nothing.
      const opened: string[] = [];
      (window as unknown as { __opened: string[] }).__opened = opened;
      window.open = () =>
        ({ opener: null, document: { createElement: () => ({}), head: { appendChild() {} } }, location: { replace: (url: string) => opened.push(url) } }) as unknown as Window;
    }, theme);
    await page.setViewportSize({ width: 1100, height: 760 });
    await announceServices(page, bed.serviceUrls());
    await skipStartupSplash(page);
    await page.goto(bed.server.url + path);
    await page.locator(WORKSPACE_FRAME).waitFor();
    return page;
  }
  const opened = (page: Page) => page.evaluate(() => (window as unknown as { __opened: string[] }).__opened);
  const cloudPosts = async (pattern: RegExp) => (await bed.fakes.requests("cloud")).filter((r) => r.method === "POST" && pattern.test(r.path)).map((r) => r.path);

  it.each(["light", "dark"] as const)("opens a file card's link only after the host is confirmed (%s)", async (theme) => {
    await bed.fakes.control("cloud", "cards", { cards: CARDS, presence: { [PEER]: { visible: true, online: true } } });
    await bed.fakes.control("daemon", "friends/seed", { friends: [{ userId: PEER, nickname: "老王", remark: "", zuviId: "laowang" }] });
    const page = await open(`/agent/messages/${PEER}?legacy=1`, theme);
    const conversation = page.locator(`[data-legacy-card-conversation="${PEER}"]`);
    await expect.poll(() => conversation.locator("[data-card-peer-name]").innerText()).toBe("老王");
    await conversation.locator('[data-card="k5"]').waitFor();
    await expect.poll(() => cloudPosts(/\/cards\/read-with$/)).toHaveLength(1);
    await conversation.locator('[data-presence="online"]').waitFor();
    // The expired share offers nothing; the outgoing text shows its status.
    expect(await conversation.locator('[data-card="k4"] [data-card-action]').isDisabled()).toBe(true);
    expect(await conversation.locator('[data-card="k1"] [data-card-status]').innerText()).toBe("已读");
    await saveScreenshot(page, `messages-card-conversation-${theme}`);

    const save = conversation.locator('[data-card="k2"] [data-card-action="save"]');
    await save.click();
    const dialog = page.getByRole("dialog", { name: "打开外部网站" });
    await expect.poll(() => dialog.locator("[data-external-host]").innerText()).toBe("files.example.com");
    await dialog.getByRole("button", { name: "取消" }).click();
    await page.waitForTimeout(200);
    expect(await opened(page)).toEqual([]);
    expect(await cloudPosts(/\/cards\/k2\/read$/)).toEqual([]);

    await save.click();
    await dialog.getByRole("button", { name: "打开链接" }).click();
    await expect.poll(() => opened(page)).toEqual(["https://files.example.com/r/q3.pdf"]);
    // The service already marked it read with the conversation; only a still delivered card is marked again.
    expect(await cloudPosts(/\/cards\/k2\/read$/)).toEqual([]);
  });

  it("marks a delivered file card read once its link was opened", async () => {
    // The conversation's own mark fails here, so the card is still delivered when opened.
    await bed.fakes.control("cloud", "script", { method: "POST", path: "/account/api/v1/user/cards/read-with", status: 500, body: { error: "down" }, times: 5 });
    await bed.fakes.control("cloud", "cards", { cards: CARDS.slice(1, 2) });
    const page = await open(`/agent/messages/${PEER}?legacy=1`);
    await page.locator('[data-card="k2"] [data-card-action="save"]').click();
    await page.getByRole("dialog", { name: "打开外部网站" }).getByRole("button", { name: "打开链接" }).click();
    await expect.poll(() => cloudPosts(/\/cards\/k2\/read$/)).toEqual(["/account/api/v1/user/cards/k2/read"]);
    expect(await page.locator("[data-card-peer-name]").innerText()).toBe("已注销用户");
  });

  it("claims a mobile number only with a human-check proof", async () => {
    const page = await open("/agent/messages?legacy=1");
    await page.locator('[data-messages-tab="add"]').click();
    const tab = page.locator('[data-messages-tab-body="add"]');
    const commands = async (operation: string) =>
      (await bed.fakes.requests("daemon")).map((r) => r.body as { operation?: string; params?: Record<string, unknown> }).filter((b) => b?.operation === operation);
    await tab.locator("[data-add-token]").fill("13800138000");
    await tab.getByRole("button", { name: "添加", exact: true }).click();
    const check = page.locator(".fc-human-check");
    await check.locator(".fc-human-piece").waitFor();
    expect((await commands("human.begin")).map((b) => b.params)).toEqual([{ purpose: "friend.phone", target: "13800138000" }]);
    await check.getByRole("button", { name: "取消" }).first().click();
    await check.waitFor({ state: "detached" });
    expect(await commands("invite.phone")).toEqual([]);

    await tab.getByRole("button", { name: "添加", exact: true }).click();
    await check.locator(".fc-human-piece").waitFor();
    // The fake's gap sits at 200.
    await check.locator(".fc-human-slider").evaluate((slider: HTMLInputElement) => {
      slider.value = "200";
      slider.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await check.getByRole("button", { name: "确认验证" }).click();
    await page.getByText("已提交，对方确认后即成为好友").waitFor();
    const [claim] = await commands("invite.phone");
    expect(claim?.params).toMatchObject({ phone: "13800138000", humanProof: expect.stringMatching(/^[0-9a-f-]{36}$/) });
  });

  it.each(["light", "dark"] as const)("adds by token, and shows an invitation claimed by nobody past its expiry as expired (%s)", async (theme) => {
    const token = "Tk".padEnd(42, "x") + "A";
    await bed.fakes.control("daemon", "friends/seed", {
      invites: [
        { id: "6a1f5a52-0000-4000-8000-000000000001", token: "Old".padEnd(42, "y") + "A", createdAt: minutesAgo(60 * 24 * 9), expiresAt: minutesAgo(60 * 24 * 2), claimedBy: "0", revoked: false },
        { id: "6a1f5a52-0000-4000-8000-000000000002", token, createdAt: minutesAgo(60), expiresAt: minutesAgo(-60 * 24), claimedBy: "0", revoked: false },
      ],
      requests: [{ id: "6a1f5a52-0000-4000-8000-0000000000a1", requesterId: "30003", recipientId: ME, requesterName: "新朋友", requesterZuviId: "newpal", status: "pending", createdAt: minutesAgo(30) }],
      blocked: ["40004"],
    });
    const page = await open("/agent/messages?legacy=1", theme);
    await page.locator('[data-messages-tab="add"]').click();
    const tab = page.locator('[data-messages-tab-body="add"]');
    await tab.locator('[data-friend-request] [data-request-action="accept"]').waitFor();

    await tab.locator("[data-add-token]").fill(` ${token} `);
    await tab.getByRole("button", { name: "添加", exact: true }).click();
    await page.getByText("申请已发送，等待对方确认").waitFor();
    const adds = (await bed.fakes.requests("daemon")).filter((r) => r.path === "/frends/command" && (r.body as { operation?: string })?.operation === "add");
    expect(adds.map((r) => r.body)).toEqual([{ operation: "add", params: { invite: token } }]);

    await tab.locator("[data-invite-history] > button").click();
    await expect.poll(() => tab.locator("[data-invite-state]").allInnerTexts()).toEqual(["有效", "已过期"]);
    expect(await tab.locator('[data-invite="6a1f5a52-0000-4000-8000-000000000001"] button').count()).toBe(0);
    await tab.locator("[data-block-list] > button").click();
    await tab.locator('[data-blocked="40004"]').waitFor();

    await tab.getByRole("button", { name: "生成邀请" }).click();
    await tab.locator("[data-invite-qr]").waitFor();
    // 160 CSS pixels (the workspace's font-size zoom scales what the screen shows).
    expect(await tab.locator("[data-invite-qr]").evaluate((canvas: HTMLCanvasElement) => [canvas.width, canvas.style.width])).toEqual([160, "160px"]);
    expect(await tab.locator("[data-invite-link]").innerText()).toMatch(/^dadezad:\/\/invite\/[A-Za-z0-9_-]{43}$/);
    await saveScreenshot(page, `messages-add-tab-${theme}`);
  });
});
