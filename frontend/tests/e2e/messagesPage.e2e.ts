// The messages page's entry on the app build: "/messages/<peer>" forwards to the friends pane,
// `legacy=1` keeps the page, and a card link asks before an app invitation is accepted.
import type { Page } from "playwright-core";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { announceServices, skipStartupSplash, useTestBed, WORKSPACE_FRAME } from "./support/browser";

const PAGE = '[data-workspace-page="MessagesPage"]';

describe("the messages page", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon", "cloud"], signedIn: true, resetDaemonEachTest: true });
  const pages: Page[] = [];
  beforeEach(async () => {
    await bed.fakes.control("cloud", "reset", {});
    await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
  });
  afterEach(async () => {
    await Promise.all(pages.splice(0).map((page) => page.close().catch(() => {})));
  });

  async function open(path: string): Promise<Page> {
    const page = await bed.newPage();
    pages.push(page);
    page.setDefaultTimeout(10_000);
    await page.addInitScript(() => {
      const seen: unknown[] = [];
      (window as unknown as { __panes: unknown[] }).__panes = seen;
      window.addEventListener("zuvi:openBuiltinPane", (event) => seen.push((event as CustomEvent).detail));
    });
    await page.setViewportSize({ width: 1200, height: 800 });
    await announceServices(page, bed.serviceUrls());
    await skipStartupSplash(page);
    await page.goto(bed.server.url + path);
    await page.locator(WORKSPACE_FRAME).waitFor();
    return page;
  }
  const panes = (page: Page) => page.evaluate(() => (window as unknown as { __panes: unknown[] }).__panes);
  const accepts = async () => (await bed.fakes.requests("cloud")).filter((r) => r.method === "POST" && /\/cards\/.+\/accept$/.test(r.path));

  it("forwards a peer to the friends pane; legacy=1 keeps the page", async () => {
    const forwarded = await open("/agent/messages/42");
    await expect.poll(() => panes(forwarded)).toEqual([{ action: "friends", peerId: "42" }]);
    await forwarded.locator('[data-pane-tab-id="builtin:friends"]').waitFor();

    const legacy = await open("/agent/messages/42?legacy=1");
    await legacy.locator(PAGE).waitFor();
    await legacy.waitForTimeout(300);
    expect(await panes(legacy)).toEqual([]);
  });

  it("asks before accepting an app invitation from a card link, and accepts only on confirm", async () => {
    await bed.fakes.control("cloud", "script", {
      method: "GET",
      path: "/account/api/v1/user/cards/c1",
      body: { id: "c1", type: "app_invite", sender_id: 77, sender_nickname: "老王", status: "delivered", payload: { appId: "a", appName: "投票助手" } },
    });
    const page = await open("/agent/messages?card=c1");
    const dialog = page.getByRole("dialog", { name: "接受应用邀请？" });
    await dialog.waitFor();
    expect(await dialog.innerText()).toMatch(/老王[\s\S]*「投票助手」/);
    expect(new URL(page.url()).search).toBe("");
    await page.waitForTimeout(300);
    expect(await accepts()).toEqual([]);
    await dialog.getByRole("button", { name: "接受并打开" }).click();
    await expect.poll(async () => (await accepts()).map((r) => r.path)).toEqual(["/account/api/v1/user/cards/c1/accept"]);
    expect(await panes(page)).toEqual([]);
  });

  it("shows only the toast for an expired card and stays on the page", async () => {
    await bed.fakes.control("cloud", "script", {
      method: "GET",
      path: "/account/api/v1/user/cards/c2",
      body: { id: "c2", type: "app_invite", sender_id: 77, expires_at: "2020-01-01T00:00:00Z", payload: { appId: "a", appName: "投票助手" } },
    });
    const page = await open("/agent/messages?card=c2");
    await page.getByText("已过期").waitFor();
    expect(await page.getByRole("dialog").count()).toBe(0);
    expect(new URL(page.url()).pathname).toBe("/agent/messages");
    await page.locator(PAGE).waitFor();
    expect(await panes(page)).toEqual([]);
    expect(await accepts()).toEqual([]);
  });
});
