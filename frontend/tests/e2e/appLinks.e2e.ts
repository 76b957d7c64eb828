// App links in the app: a reply's link to a mini-app shows as an app mention carrying its
// canonical link, and a link that only looks like one stays a plain link.
import { describe, expect, it } from "vitest";
import { announceServices, saveScreenshot, skipStartupSplash, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true });

describe("app links in a session", () => {
  it("shows a reply's app link as an app mention and leaves a crafted one a plain link", async () => {
    await bed.fakes.control("engine", "reset", {});
    const { id } = (await bed.fakes.control("engine", "sessions", { workspace: "/work/demo", title: "笔记" })) as { id: string };
    const message = (key: string, role: string, text: string, createdAt: number) => ({ id: key, role, createdAt, parts: [{ id: `${key}_p`, kind: "text", text }] });
    await bed.fakes.control("engine", "transcript", {
      sessionId: id,
      messages: [
        message("u1", "user", "打开今天的笔记", 1_000),
        message("a1", "assistant", "好的：[今日笔记](ZUVI-APP://notes/open/today?b=2&a=x+y)，另见 [x](zuvi-app://../auth)。", 2_000),
      ],
    });
    const page = await bed.newPage();
    await page.setViewportSize({ width: 1100, height: 700 });
    await announceServices(page, bed.serviceUrls());
    await skipStartupSplash(page);
    await page.goto(`${bed.server.url}/agent/session/${id}`);

    const mention = page.locator(".zuvi-app-mention");
    await mention.waitFor();
    expect(await mention.count()).toBe(1);
    expect([await mention.textContent(), await mention.getAttribute("data-zuvi-link"), await mention.getAttribute("data-zuvi-app")]).toEqual([
      "今日笔记",
      "zuvi-app://notes/open/today?a=x%20y&b=2",
      "notes",
    ]);
    const crafted = page.getByText("x", { exact: true }).locator("xpath=ancestor-or-self::a[1]");
    expect(await crafted.getAttribute("class")).toBeNull();
    expect(await crafted.getAttribute("data-zuvi-app")).toBeNull();
    await saveScreenshot(page, "app-links-session");
    await page.close();
  });
});
