// The messages page's own tabs on the app build, against the fake daemon: a device text retried
// after a failure keeps its idempotency key and an edited one gets a new key; the recovery wizard
// refuses a short SMS code without asking the daemon; "read all" marks read through the cursor of
// the list the user saw. Screenshots of the notifications and the devices tab, both themes.
import type { Page } from "playwright-core";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { announceServices, saveScreenshot, skipStartupSplash, useTestBed, WORKSPACE_FRAME } from "./support/browser";

const PAGE = '[data-workspace-page="MessagesPage"]';
/** Notification ids are UUIDs (the command validator refuses anything else). */
const notificationId = (n: number) => `6f1c0d3e-0000-4000-8000-00000000000${n}`;

interface LoggedRequest {
  method: string;
  path: string;
  body?: { operation?: string; params?: Record<string, unknown> } & Record<string, unknown>;
}

describe("the messages page's tabs", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon", "cloud"], signedIn: true, resetDaemonEachTest: true });
  const pages: Page[] = [];
  beforeEach(async () => {
    await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
  });
  afterEach(async () => {
    await Promise.all(pages.splice(0).map((page) => page.close().catch(() => {})));
  });

  async function open(path: string, theme: "light" | "dark" = "light"): Promise<Page> {
    const page = await bed.newPage();
    pages.push(page);
    page.setDefaultTimeout(10_000);
    await page.addInitScript((preference) => localStorage.setItem("zuvi.theme.preference", preference), theme);
    await page.setViewportSize({ width: 1200, height: 800 });
    await announceServices(page, bed.serviceUrls());
    await skipStartupSplash(page);
    await page.goto(bed.server.url + path);
    await page.locator(WORKSPACE_FRAME).waitFor();
    await page.locator(PAGE).waitFor();
    return page;
  }
  const daemonRequests = async () => (await bed.fakes.requests("daemon")) as LoggedRequest[];
  const commands = async (operation: string) =>
    (await daemonRequests()).filter((r) => r.path === "/frends/command" && r.body?.operation === operation).map((r) => r.body!.params ?? {});

  it("keeps a device text's idempotency key for a retry and starts a new one for an edited text", async () => {
    await bed.fakes.control("daemon", "friends/seed", {
      friends: [{ userId: "42", nickname: "阿明", remark: "" }],
      peerDevices: { "42": [{ deviceId: "pc-1", name: "阿明的电脑" }] },
    });
    await bed.fakes.control("daemon", "friends/receive", { peer: "42", text: "今晚一起看电影吗？", deviceId: "pc-1" });
    await bed.fakes.control("daemon", "script", {
      method: "POST",
      path: "/frends/command",
      match: { operation: "send" },
      times: 2,
      status: 500,
      body: { ok: false, error: { code: "friend_send_failed" } },
    });
    const page = await open("/agent/messages?legacy=1");
    await page.locator("[data-text-friend]").selectOption("42");
    await expect.poll(() => page.locator("[data-text-device]").inputValue()).toBe("pc-1");
    const draft = page.locator("[data-text-draft]");
    const send = page.locator("[data-send-text]");
    await draft.fill("你好");
    await send.click();
    await page.getByRole("alert").waitFor();
    await send.click();
    await expect.poll(async () => (await commands("send")).length).toBe(2);
    await draft.fill("你好呀");
    await send.click();
    await expect.poll(() => draft.inputValue()).toBe("");

    const sends = await commands("send");
    expect(sends.map((s) => [s.to, s.text])).toEqual([["42/pc-1", "你好"], ["42/pc-1", "你好"], ["42/pc-1", "你好呀"]]);
    expect(sends[1]!.idempotencyKey).toBe(sends[0]!.idempotencyKey);
    expect(sends[2]!.idempotencyKey).not.toBe(sends[0]!.idempotencyKey);
    await page.locator("[data-sent-text]", { hasText: "你好呀" }).getByText("已送达").waitFor();
    await saveScreenshot(page, "messages-device-texts-light");
  });

  it("refuses a 5-digit SMS code when the code has 6 digits, without a finish request", async () => {
    await bed.fakes.control("daemon", "friends/recovery", { options: { codeLength: 6, resendAfterSeconds: 30, phoneMasked: "138****0000" } });
    const page = await open("/agent/messages?legacy=1");
    await page.locator('[data-messages-tab="ownDevices"]').click();
    await page.locator('[data-own-device="fixture-device"]').waitFor();
    await page.getByRole("button", { name: "恢复通信身份" }).click();
    await page.locator("[data-recovery-start]").click();
    await page.getByRole("button", { name: "使用短信验证码" }).click();
    await page.getByText("专用验证码将发送至 138****0000").waitFor();
    await page.locator("[data-recovery-send-code]").click();
    await expect.poll(() => page.locator("[data-recovery-send-code]").innerText()).toMatch(/^(30|29) 秒后可重发$/);

    await page.locator("[data-recovery-code]").fill("12345");
    await page.locator("[data-recovery-finish]").click();
    await page.locator('[data-recovery-error="deviceRecoveryCodeInvalid"]').waitFor();
    expect(await page.locator("[data-recovery-error]").innerText()).toContain("请输入完整的数字验证码。");
    await page.waitForTimeout(200);
    const recoveryPaths = async () => (await daemonRequests()).filter((r) => r.method === "POST" && r.path.startsWith("/frends/recovery/")).map((r) => r.path);
    expect(await recoveryPaths()).toEqual(["/frends/recovery/begin", "/frends/recovery/code"]);

    await page.locator("[data-recovery-code]").fill("123456");
    await page.locator("[data-recovery-finish]").click();
    await page.getByText("通信身份已恢复").waitFor();
    expect(await recoveryPaths()).toEqual(["/frends/recovery/begin", "/frends/recovery/code", "/frends/recovery/finish"]);
    await page.getByText("密钥指纹 recovered-key-1").waitFor();
  });

  it("marks read through the cursor of the list it showed", async () => {
    const at = (minutes: number) => new Date(Date.UTC(2026, 11, 1, 8, minutes)).toISOString();
    await bed.fakes.control("daemon", "friends/seed", {
      notifications: [
        { id: notificationId(1), kind: "friend.request.received", read: false, createdAt: at(1), peer: "42", peerName: "阿明" },
        { id: notificationId(2), kind: "friend.device.available", read: false, createdAt: at(2), peer: "43", peerZuviId: "xiaohong" },
        { id: notificationId(3), kind: "friend.group.changed", read: true, createdAt: at(3), peer: "44" },
      ],
    });
    const page = await open("/agent/messages?legacy=1&tab=notifications");
    await page.locator("[data-notification]").nth(2).waitFor();
    await expect.poll(() => page.locator("[data-notifications-unread]").innerText()).toBe("2");

    await page.locator("[data-notifications-read-all]").click();
    await expect.poll(async () => (await commands("notifications.read-all")).map((p) => p.through)).toEqual(["n1.3.fixture"]);
    await expect.poll(() => page.locator("[data-notification][data-unread]").count()).toBe(0);
    await expect.poll(() => page.locator("[data-notifications-unread]").count()).toBe(0);
  });

  for (const theme of ["light", "dark"] as const) {
    it(`shows the notifications and the devices tab with the wizard open (${theme})`, async () => {
      await bed.fakes.control("daemon", "friends/seed", {
        notifications: [
          { id: notificationId(1), kind: "friend.request.received", read: false, createdAt: "2026-12-01T08:01:00Z", peer: "42", peerName: "阿明" },
          { id: notificationId(2), kind: "friend.device.available", read: true, createdAt: "2026-12-01T08:02:00Z", peer: "43", peerName: "小红" },
        ],
      });
      await bed.fakes.control("daemon", "friends/recovery", { rootTransition: true });
      const page = await open("/agent/messages?legacy=1&tab=notifications", theme);
      await page.locator(`[data-notification="${notificationId(1)}"] button`).click();
      await page.locator("[data-notification-details]").waitFor();
      await saveScreenshot(page, `messages-notifications-${theme}`);

      await page.locator('[data-messages-tab="ownDevices"]').click();
      await page.getByRole("button", { name: "恢复通信身份" }).click();
      await page.locator("[data-recovery-start]").click();
      await page.getByRole("button", { name: "使用短信验证码" }).click();
      await page.locator("[data-recovery-code]").waitFor();
      await saveScreenshot(page, `messages-devices-recovery-${theme}`);
    });
  }
});
