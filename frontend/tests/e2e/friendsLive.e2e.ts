// The friends feed on the app build against the fake daemon: the sidebar's "好友消息" badge follows
// the daemon within one long poll and empties on sign-out; a session run for a friend opens to its
// reception status instead of a transcript.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { announceServices, saveScreenshot, skipStartupSplash, useTestBed, WORKSPACE_FRAME } from "./support/browser";

const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true });

beforeEach(async () => {
  await bed.fakes.control("engine", "reset", {});
  await bed.fakes.control("daemon", "reset", {});
  await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
});

async function openApp(path = "/agent", theme = "light"): Promise<Page> {
  const page = await bed.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.addInitScript((preference) => {
    localStorage.setItem("zuvi.theme.preference", preference);
    localStorage.setItem("zuvi:agent-sidebar-docked", "true");
  }, theme);
  await announceServices(page, bed.serviceUrls());
  await skipStartupSplash(page);
  await page.goto(`${bed.server.url}${path}`);
  await page.locator(WORKSPACE_FRAME).waitFor();
  return page;
}

const badge = (page: Page) => page.locator("[data-unread-badge]");
const badgeText = async (page: Page) => ((await badge(page).count()) ? await badge(page).textContent() : null);

/** `count` unread messages from friend 10002 in one thread. */
function unreadThread(count: number) {
  const messages = Array.from({ length: count }, (_, n) => ({
    seq: n + 1, conversation: "person:10002", peer: "10002", direction: "in", kind: "person.text", requestId: `r${n}`, text: `消息 ${n}`,
    createdAt: new Date(Date.now() - (count - n) * 1000).toISOString(), read: false, peerRead: false, state: "delivered",
  }));
  return { "person:10002": { messages } };
}

describe("friends feed on the app", () => {
  it("shows a received message on the badge within one long poll, 99+ above 99, and nothing once signed out", async () => {
    const page = await openApp();
    await bed.fakes.requestsSeen("daemon", "POST", "/frends/chat/changes");
    expect(await badgeText(page)).toBeNull();
    const sentAt = Date.now();
    await bed.fakes.control("daemon", "friends/receive", { peer: "10002", text: "在吗？" });
    await expect.poll(() => badgeText(page)).toBe("1");
    expect(Date.now() - sentAt).toBeLessThan(15_000);

    await bed.fakes.control("daemon", "friends/seed", { conversations: unreadThread(99) });
    await expect.poll(() => badgeText(page)).toBe("99");
    await bed.fakes.control("daemon", "friends/seed", { conversations: unreadThread(100) });
    await expect.poll(() => badgeText(page)).toBe("99+");
    await saveScreenshot(page, "friends-unread-badge");

    await page.evaluate(() => window.postMessage({ type: "authExpired" }, "*"));
    await page.locator(".zuvi-auth-login").waitFor();
    expect(await badge(page).count()).toBe(0);
    await page.close();
  });

  it.each(["light", "dark"])("opens a friend session to its reception status (%s theme)", async (theme) => {
    const sessionId = `friend-${theme}-1`;
    await bed.fakes.control("engine", "sessions", { id: sessionId, workspace: "/work/接待", title: "好友的请求" });
    const at = new Date(2026, 11, 17, 9, 5).getTime();
    await bed.fakes.control("daemon", "friends/reception", {
      sessionId,
      jobs: [{ state: "answering" }],
      items: [
        { phase: "request", createdAt: at, text: "帮我整理一下这份周报" },
        { phase: "completed", createdAt: at + 60_000, text: "" },
        { phase: "something_new", createdAt: at + 120_000, text: "Hello" },
      ],
    });
    const page = await openApp(`/agent/session/${sessionId}`, theme);
    const status = page.locator("[data-reception-status]");
    await status.locator("[data-reception-item]").first().waitFor();
    expect(await status.getAttribute("aria-label")).toBe("好友接待与回执");
    expect(await status.locator("[data-reception-job]").allTextContents()).toEqual(["正在答复"]);
    const cards = await status.locator("[data-reception-item]").allInnerTexts();
    expect(cards.map((text) => text.replace(/\s+/g, " ").trim())).toEqual(["收到请求 09:05 帮我整理一下这份周报", "已答复 09:06 内容已超过本地保留期", "消息 09:07 Hello"]);
    expect(await page.getByText("AI 好友 · 文字接待").isVisible()).toBe(true);
    await saveScreenshot(page, `friends-reception-${theme}`);
    await page.close();
  });

  it("shows only the caption for a friend session without items", async () => {
    await bed.fakes.control("engine", "sessions", { id: "friend-empty", workspace: "/work/接待", title: "空" });
    const page = await openApp("/agent/session/friend-empty");
    const status = page.locator("[data-reception-status]");
    await status.waitFor();
    await bed.fakes.requestsSeen("daemon", "POST", "/frends/reception/view");
    await expect.poll(() => status.innerText()).toBe("AI 好友 · 文字接待");
    await page.close();
  });
});
