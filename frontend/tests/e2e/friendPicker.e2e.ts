// The friend picker on the app build, opened by a mini-app's "zuvi:friends:pick": nothing can be
// confirmed before a friend is chosen, Escape answers a cancel, a confirm answers the chosen ids
// and the trimmed note, and a friends bridge that cannot list falls back to the account's friends.
import type { Frame, Page } from "playwright-core";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { announceServices, saveScreenshot, skipStartupSplash, useTestBed, WORKSPACE_FRAME } from "./support/browser";

const APP = { manifest: { id: "a", name: "投票助手", version: "1.0.0", ui: { entry: "index.html" } }, status: "foreground" };
const PANE = JSON.stringify({
  left: { tabs: [{ id: "zuvi-chat", kind: "chat", title: "Zuvi 对话" }], activeTabId: "zuvi-chat" },
  right: { tabs: [{ id: "plugin:a", kind: "plugin", title: "a", pluginId: "a" }], activeTabId: "plugin:a" },
});
const PICKER = "[data-friend-picker]";

describe("the friend picker", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon", "cloud"], signedIn: true, resetDaemonEachTest: true });
  const pages: Page[] = [];
  beforeEach(async () => {
    await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
    await bed.fakes.control("daemon", "storage", { apps: [APP] });
    await bed.fakes.control("daemon", "friends/seed", {
      friends: [
        { userId: "20001", nickname: "王小明", remark: "", zuviId: "xiaoming" },
        { userId: "20002", nickname: "Alice", remark: "老板", zuviId: "alice" },
      ],
    });
  });
  afterEach(async () => {
    await Promise.all(pages.splice(0).map((page) => page.close().catch(() => {})));
  });

  async function openWorkspace(theme: "light" | "dark"): Promise<{ page: Page; app: Frame }> {
    const page = await bed.newPage();
    pages.push(page);
    page.setDefaultTimeout(10_000);
    await page.addInitScript(
      ([groups, chosen]) => {
        if (window !== window.top) return;
        localStorage.setItem("zuvi_ext_right_pane_open", "true");
        localStorage.setItem("zuvi:agent-sidebar-docked", "true");
        localStorage.setItem("zuvi.theme.preference", chosen);
        localStorage.setItem("zuvi_agent_split_pane_groups", groups);
      },
      [PANE, theme] as const,
    );
    await page.setViewportSize({ width: 1200, height: 800 });
    await announceServices(page, bed.serviceUrls());
    await skipStartupSplash(page);
    await page.goto(bed.server.url + "/");
    await page.locator(WORKSPACE_FRAME).waitFor();
    let app: Frame | undefined;
    await expect.poll(() => (app = page.frames().find((frame) => frame.url().includes("//a.localhost") && frame.url().includes("/ui/index.html"))) !== undefined).toBe(true);
    await expect.poll(() => app!.locator("h1").textContent()).toBe("a");
    return { page, app: app! };
  }

  const ask = (app: Frame, message: unknown) => app.evaluate((m) => (window as unknown as { zuviAsk(m: unknown): void }).zuviAsk(m), message);
  const answerTo = async (requestId: string) =>
    (await bed.fakes.requests("daemon"))
      .filter((r) => r.path === "/ext/a/ui/__messages")
      .map((r) => (r.body as { data: { type: string; requestId?: string } }).data)
      .find((data) => data.type === "zuvi:friends:pick:result" && data.requestId === requestId);

  it.each(["light", "dark"] as const)("cancels with Escape and confirms the chosen friends with the trimmed note (%s)", async (theme) => {
    const { page, app } = await openWorkspace(theme);
    await ask(app, { type: "zuvi:friends:pick", requestId: "p1", note: "  周五聚餐  " });
    const picker = page.locator(PICKER);
    await picker.locator('[data-picker-friend="20002"]').waitFor();
    expect(await picker.innerText()).toContain("「投票助手」");
    const confirm = picker.locator("[data-picker-confirm]");
    expect(await confirm.isDisabled()).toBe(true);
    await page.keyboard.press("Escape");
    await expect.poll(() => answerTo("p1")).toMatchObject({ canceled: true });
    await picker.waitFor({ state: "detached" });

    await ask(app, { type: "zuvi:friends:pick", requestId: "p2", note: "  周五聚餐  " });
    await picker.getByRole("searchbox").fill("老板");
    expect(await picker.locator("[data-picker-friend]").count()).toBe(1);
    await picker.locator('[data-picker-friend="20002"]').click();
    await picker.getByRole("searchbox").fill("");
    await picker.locator('[data-picker-friend="20001"]').click();
    expect(await confirm.isDisabled()).toBe(false);
    expect(await picker.locator("[data-picker-chips]").innerText()).toMatch(/老板[\s\S]*王小明/);
    await saveScreenshot(page, `friend-picker-${theme}`);
    await confirm.click();
    await expect.poll(() => answerTo("p2")).toMatchObject({ userIds: ["20002", "20001"], text: "周五聚餐" });
  });

  it("lists the account's friends when the friends bridge cannot", async () => {
    await bed.fakes.control("daemon", "script", { method: "POST", path: "/frends/command", match: { operation: "list" }, status: 503, body: { ok: false, error: { code: "unavailable" } } });
    await bed.fakes.control("cloud", "script", { method: "GET", path: "/account/api/v1/user/relationships", body: { items: [{ user_id: 30003, nickname: "云端好友", zuvi_id: "cloudy" }] } });
    await bed.fakes.control("cloud", "script", { method: "GET", path: "/account/api/v1/user/presence/30003", body: { visible: true, online: true } });
    const { page, app } = await openWorkspace("light");
    await ask(app, { type: "zuvi:friends:pick", requestId: "p3" });
    const friend = page.locator(PICKER).locator('[data-picker-friend="30003"]');
    await friend.waitFor();
    expect(await friend.innerText()).toContain("云端好友");
    await friend.locator('[data-presence="online"]').waitFor();
    const relationships = (await bed.fakes.requests("cloud")).find((r) => r.path === "/account/api/v1/user/relationships");
    expect(relationships?.url).toMatch(/type=friends&cursor=0&limit=100/);
  });
});
