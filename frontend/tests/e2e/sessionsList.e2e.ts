import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { announceServices, saveScreenshot, skipStartupSplash, useTestBed } from "./support/browser";

// The sessions list in the app against the fake engine: status dots from pushed events and open
// requests, the session menu's rename and delete, and the workspace reload after a burst of
// changes.
describe("sessions list in Chromium", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true });
  const WORKSPACE = "/work/demo";

  beforeEach(async () => {
    await bed.fakes.control("engine", "reset", {});
    await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
  });

  async function createSession(title: string): Promise<{ id: string; updatedAt: number }> {
    return (await bed.fakes.control("engine", "sessions", { workspace: WORKSPACE, title })) as { id: string; updatedAt: number };
  }

  async function openList(): Promise<Page> {
    const page = await bed.newPage();
    await page.setViewportSize({ width: 1200, height: 800 });
    await announceServices(page, bed.serviceUrls());
    await skipStartupSplash(page);
    // The list shows in the sidebar pinned as a column.
    await page.addInitScript(() => localStorage.setItem("zuvi:agent-sidebar-docked", "true"));
    await bed.openWorkspace(page);
    await page.locator("[data-sessions-list][data-loaded]").waitFor();
    return page;
  }

  // Other views open a session's menu at a point through the row-menu seam's window event.
  const openMenu = async (page: Page, id: string) => {
    await page.evaluate((sessionId) => window.dispatchEvent(new CustomEvent("zuvi:session-menu", { detail: { sessionId, x: 60, y: 120 } })), id);
    await page.locator("[data-list-menu]").waitFor();
  };
  // The session page carries the id too once a session is open: the row is the list's own.
  const row = (page: Page, id: string) => page.locator(`.tovu-session-row[data-session-id="${id}"]`);
  const push = (event: Record<string, unknown>) => bed.fakes.control("engine", "push", { data: { ts: Date.now(), ...event } });

  it("shows the dots that pushed events and the read mark call for", async () => {
    const a = await createSession("alpha");
    const page = await openList();
    await expect.poll(() => row(page, a.id).getAttribute("data-dot")).toBe("read");
    // The list asks every group folder for its open requests.
    const asked = await bed.fakes.requestsSeen("engine", "GET", "/agent/permissions");
    expect(asked.length).toBeGreaterThan(0);

    // An open question shows the ask dot until it is answered.
    await push({ type: "question.requested", sessionId: a.id, data: { requestId: "q-1" } });
    await expect.poll(() => row(page, a.id).getAttribute("data-dot")).toBe("ask");
    await push({ type: "question.resolved", sessionId: a.id, data: { requestId: "q-1" } });
    await expect.poll(() => row(page, a.id).getAttribute("data-dot")).toBe("read");

    await push({ type: "session.status", sessionId: a.id, data: { status: "busy" } });
    await expect.poll(() => row(page, a.id).getAttribute("data-dot")).toBe("busy");
    const base = { id: a.id, title: "alpha", workspace: WORKSPACE, createdAt: a.updatedAt };
    await push({ type: "session.updated", data: { ...base, status: "idle", updatedAt: Date.now(), lastTerminal: { reason: "error" } } });
    await expect.poll(() => row(page, a.id).getAttribute("data-dot")).toBe("error");
    await push({ type: "session.updated", data: { ...base, status: "idle", updatedAt: Date.now() + 5, lastTerminal: { reason: "completed" } } });
    await expect.poll(() => row(page, a.id).getAttribute("data-dot")).toBe("unread");
    await row(page, a.id).locator("a").click();
    await page.waitForURL(new RegExp(`/agent/session/${a.id}$`));
    await expect.poll(() => row(page, a.id).getAttribute("data-dot")).toBe("read");
    await row(page, a.id).hover();
    await saveScreenshot(page, "sessions-list-tooltip");
    await page.close();
  });

  it("renames and deletes through the session menu; a deleted pinned session leaves no marks", async () => {
    const a = await createSession("alpha");
    const b = await createSession("beta");
    const page = await openList();
    await row(page, a.id).waitFor();

    await row(page, a.id).locator("a").click({ button: "right" });
    await page.locator('[data-list-menu] [data-item="rename"]').click();
    const input = page.locator('[role="dialog"] input');
    await input.fill("renamed alpha");
    await input.press("Enter");
    await expect.poll(() => row(page, a.id).locator(".tovu-session-title").textContent()).toBe("renamed alpha");
    expect((await bed.fakes.requestsSeen("engine", "PATCH", `/agent/sessions/${a.id}`)).at(-1)?.body).toEqual({ title: "renamed alpha" });

    await openMenu(page, b.id);
    await page.locator('[data-list-menu] [data-item="pin"]').click();
    await row(page, b.id).locator("[data-pinned]").waitFor();
    await row(page, b.id).locator("a").click();
    await openMenu(page, b.id);
    await page.locator('[data-list-menu] [data-item="delete"]').click();
    await expect.poll(() => page.locator('[role="dialog"]').textContent()).toContain("删除后不可恢复，确定删除「beta」吗？");
    await page.locator('[role="dialog"] button', { hasText: "删除" }).click();
    await row(page, b.id).waitFor({ state: "detached" });
    await bed.fakes.requestsSeen("engine", "DELETE", `/agent/sessions/${b.id}`);
    const marks = await page.evaluate(() => [localStorage.getItem("zuvi_session_pins"), localStorage.getItem("zuvi_session_read")]);
    expect(JSON.parse(marks[0] ?? "[]")).not.toContain(b.id);
    expect(Object.keys(JSON.parse(marks[1] ?? "{}"))).not.toContain(b.id);
    await page.close();
  });

  it("reloads the workspace once after a burst of workspace changes", async () => {
    const page = await openList();
    const workspaceReads = async () => (await bed.fakes.requests("engine")).filter((r) => r.method === "GET" && r.path === "/agent/workspace").length;
    await expect.poll(workspaceReads).toBeGreaterThan(0);
    await bed.fakes.control("engine", "workspace", { current: "/work/other", recents: ["/work/other", WORKSPACE] });
    const burstStart = Date.now();
    for (let i = 0; i < 4; i++) await push({ type: "workspace.changed" });
    await page.locator('[data-row-key="workspace|/work/other"]').waitFor();
    const reads = (await bed.fakes.requests("engine")).filter((r) => r.method === "GET" && r.path === "/agent/workspace" && r.at >= burstStart);
    expect(reads).toHaveLength(1);
    await page.close();
  });
});
