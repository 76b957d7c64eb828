// Timers in the app with two windows against the fake engine and daemon: only the leading
// window runs a timer and toasts it, the home page's timers entry shows the run while it is busy,
// the run's session carries its timer card, and the lease passes on when the leader goes.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { announceServices, saveScreenshot, skipStartupSplash, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true });
const LEADER_KEY = "zuvi:timers-leader";
const ENTRY = ".tovu-timers-entry";

beforeEach(async () => {
  await bed.fakes.control("engine", "reset", {});
  await bed.fakes.control("engine", "config", { sessionScript: "timer-run" });
  await bed.fakes.control("daemon", "reset", {});
  await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
});

async function openWindow(theme: "dark" | "light" = "dark"): Promise<Page> {
  const page = await bed.newPage();
  await page.setViewportSize({ width: 1200, height: 800 });
  await announceServices(page, bed.serviceUrls());
  await skipStartupSplash(page);
  await page.addInitScript((preference) => localStorage.setItem("zuvi.theme.preference", preference), theme);
  await bed.openWorkspace(page);
  await page.locator(ENTRY).waitFor();
  return page;
}

const leaseOwner = (page: Page) =>
  page.evaluate((key) => (JSON.parse(localStorage.getItem(key) ?? "null") as { owner?: string } | null)?.owner ?? null, LEADER_KEY);

/** Asks a window to tick now, as it does when it gets focus. */
const focus = (page: Page) => page.evaluate(() => window.dispatchEvent(new Event("focus")));

describe("timers in two windows", () => {
  it("runs a requested timer in the leading window only, shows it running and cards its session", async () => {
    // The windows share their storage, so both open in the light theme.
    const leader = await openWindow("light");
    const follower = await openWindow("light");
    expect(await leaseOwner(follower)).toBe(await leaseOwner(leader));
    await bed.fakes.control("daemon", "timers", {
      timers: [{
        id: "t-brief",
        name: "晨间简报",
        enabled: true,
        nextFireAt: Date.now() + 3_600_000,
        schedule: { kind: "calendar", unit: "week", weekday: 1, time: "08:00" },
        payload: { workspace: "/work/demo", providerId: "vuzadi", modelId: "zv-fast", thinkingLevel: "high", prompt: "整理今天的简报" },
        pendingSlotId: "t-brief:manual-1",
      }],
    });
    await focus(follower);
    await focus(leader);

    await leader.getByText("定时任务「晨间简报」开始执行").waitFor();
    await leader.locator(`${ENTRY}[data-tone="running"]`).waitFor();
    await saveScreenshot(leader, "timers-entry-running-light");
    const done = leader.getByText("定时任务「晨间简报」已完成，点击查看");
    await done.waitFor({ timeout: 15_000 });
    expect(await follower.locator(".zuvi-toast", { hasText: "晨间简报" }).count()).toBe(0);

    const reports = (await bed.fakes.requests("daemon")).filter((request) => request.method === "POST" && request.path === "/timers/t-brief/report");
    expect(reports.map((request) => (request.body as { status: string }).status)).toEqual(["running", "completed"]);
    const created = (await bed.fakes.requests("engine")).filter((request) => request.method === "POST" && request.path === "/agent/sessions");
    const timerSessions = created.filter((request) => (request.body as { title?: string }).title?.startsWith("⏰"));
    expect(timerSessions.map((request) => (request.body as { title: string }).title)).toEqual(["⏰ 晨间简报"]);

    await done.click();
    const card = leader.getByTestId("timer-session-card");
    await card.waitFor();
    expect(await card.textContent()).toBe("⏰ 定时任务「晨间简报」触发 · 每周一 08:00 · 第 1 次 · ID t-brief · 完成后经 zuvi timer result 汇报");
    await saveScreenshot(leader, "timers-session-card-light");
    // The follower learns the card from the shared storage, without a reload; the leader's
    // theme change reaches it the same way.
    await leader.evaluate(() => localStorage.setItem("zuvi.theme.preference", "dark"));
    const sessionId = (reports[0]!.body as { sessionId: string }).sessionId;
    await follower.evaluate((id) => window.dispatchEvent(new CustomEvent("zuvi:open-session", { detail: id })), sessionId);
    await follower.getByTestId("timer-session-card").waitFor();
    await saveScreenshot(follower, "timers-session-card-dark");
    await Promise.all([leader.close(), follower.close()]);
  });

  it("hands the lease on when the leader goes, and keeps it when a follower goes", async () => {
    const first = await openWindow();
    const second = await openWindow();
    const firstOwner = await leaseOwner(first);
    await first.close();
    await expect.poll(() => leaseOwner(second), { timeout: 20_000 }).not.toBe(firstOwner);
    const secondOwner = await leaseOwner(second);
    expect(secondOwner).not.toBeNull();

    // A follower that goes away leaves the leader's key alone: the leader sees no removal.
    const third = await openWindow();
    await second.evaluate((key) => {
      const seen: Array<string | null> = [];
      (window as unknown as { leaseEvents: typeof seen }).leaseEvents = seen;
      window.addEventListener("storage", (event) => {
        if (event.key === key || event.key === "timers-e2e-marker") seen.push(`${event.key}=${event.newValue}`);
      });
    }, LEADER_KEY);
    await third.goto("about:blank");
    await third.goto(`${bed.server.url}/`);
    await third.evaluate(() => localStorage.setItem("timers-e2e-marker", "1"));
    await expect.poll(() => second.evaluate(() => (window as unknown as { leaseEvents: string[] }).leaseEvents)).toContain("timers-e2e-marker=1");
    const events = await second.evaluate(() => (window as unknown as { leaseEvents: string[] }).leaseEvents);
    expect(events.filter((event) => event === `${LEADER_KEY}=null`)).toEqual([]);
    expect(await leaseOwner(second)).toBe(secondOwner);

    // A leader that stops gives the lease up at once.
    await third.locator(ENTRY).waitFor();
    await second.goto("about:blank");
    await expect.poll(async () => [null, secondOwner].includes(await leaseOwner(third)), { timeout: 2_000 }).toBe(false);
    await Promise.all([second.close(), third.close()]);
  });
});
