// The notifications bell and the user card on the app build: a memory-bank invitation shows the
// owner's id tail until the profile arrives, then the nickname; the owner's card follows, and a
// follow that needs approval leaves the button at "已申请", disabled.
import { describe, expect, it } from "vitest";
import { announceServices, saveScreenshot, skipStartupSplash, useTestBed, WORKSPACE_FRAME } from "./support/browser";

const OWNER = "1234567890";

describe("the notifications bell and the user card", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon", "cloud"], signedIn: true, resetDaemonEachTest: true });

  it.each(["light", "dark"] as const)("names the inviter, opens the card and shows a follow awaiting approval (%s)", async (theme) => {
    await bed.fakes.control("cloud", "reset", {});
    await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
    await bed.fakes.control("engine", "script", { method: "GET", path: "/agent/memory/grants/pending", body: [{ id: "bank:家庭相册", owner: OWNER, role: "write" }] });
    await bed.fakes.control("cloud", "script", [
      { method: "GET", path: `/account/api/v1/user/${OWNER}/profile`, delayMs: 1500, body: { user_id: OWNER, nickname: "小红", zuvi_id: "xiaohong", following_count: 3, follower_count: 5 } },
      { method: "GET", path: `/account/api/v1/user/relationship/${OWNER}`, body: { is_friend: false, is_following: false, is_follower: false } },
      { method: "POST", path: "/account/api/v1/user/follow", body: { requested: true } },
    ]);
    const page = await bed.newPage();
    page.setDefaultTimeout(10_000);
    await page.addInitScript((chosen) => {
      localStorage.setItem("zuvi.theme.preference", chosen);
      localStorage.setItem("zuvi:agent-sidebar-docked", "true");
    }, theme);
    await page.setViewportSize({ width: 1200, height: 800 });
    await announceServices(page, bed.serviceUrls());
    await skipStartupSplash(page);
    await page.goto(bed.server.url + "/");
    await page.locator(WORKSPACE_FRAME).waitFor();

    const bell = page.locator('[data-notification-bell="sidebar"]');
    await bell.getByRole("button", { name: "通知" }).click();
    const name = bell.locator(`[data-user-name="${OWNER}"]`);
    expect(await name.innerText()).toBe("567890");
    expect(await bell.locator("[data-invitation]").innerText()).toContain("邀请你加入记忆库「家庭相册」（读写）");
    await expect.poll(() => name.innerText()).toBe("小红");
    await name.click();
    const card = page.locator(`[data-user-card="${OWNER}"]`);
    const follow = card.locator("[data-follow-button]");
    await follow.waitFor();
    expect(await follow.innerText()).toBe("关注");
    await follow.click();
    await expect.poll(() => follow.innerText()).toBe("已申请");
    expect(await follow.isDisabled()).toBe(true);
    await saveScreenshot(page, `user-card-${theme}`);
    await page.keyboard.press("Escape");
    await card.waitFor({ state: "detached" });
    await page.close();
  });
});
