// The sign-in gate in a real browser inside the (fake) shell, against the fake daemon: a held
// token, a daemon that is still starting, a sign-in finished by the shell's callback, sign-out
// spread between windows and the browser popup hand-back.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { accessTokenSubject } from "../support/fakeServices";
import { until } from "../support/manualClock";
import { announceServices, presetFakeShell, skipStartupSplash, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "harness", services: ["daemon"], resetDaemonEachTest: true });

const FAST = { daemonRetryMs: 250, recheckMs: 1_000 };

/** A page inside the fake shell, pointed at the fake daemon, with the splash already seen. */
async function shellPage(options: { inShell?: boolean } = {}): Promise<Page> {
  const page = await bed.newPage();
  // A plain browser page only knows the daemon's address.
  if (options.inShell === false) await announceServices(page, bed.serviceUrls());
  else await presetFakeShell(page, bed.signInShellAnswers());
  await skipStartupSplash(page);
  await bed.openHarness(page);
  return page;
}

const hasChildren = (page: Page) => page.evaluate(() => Boolean(document.getElementById("gate-children")));

describe("sign-in gate in the browser", () => {
  it("renders the children at once when a token is held", async () => {
    const page = await shellPage();
    await bed.fakes.control("daemon", "config", { loggedIn: true });
    const seen = await page.evaluate(() => {
      const { auth } = window.__harness;
      auth.sessionTokens.set("held-token", 3600);
      auth.mount();
      return {
        children: Boolean(document.getElementById("gate-children")),
        checking: Boolean(document.querySelector(".zuvi-auth-checking")),
      };
    });
    expect(seen).toEqual({ children: true, checking: false });
    await page.close();
  });

  it("waits in the checking view for a daemon that is still starting, then signs in", async () => {
    await bed.fakes.control("daemon", "config", { loggedIn: true });
    const page = await shellPage();
    await bed.fakes.control("daemon", "offline", { ms: 2_000 });
    await page.evaluate((timings) => window.__harness.auth.mount({ timings }), FAST);
    await page.waitForFunction(
      () => document.querySelector(".zuvi-auth-checking")?.textContent?.includes("正在检查本地登录状态…"),
      undefined,
      { timeout: 1_500 },
    );
    expect(await page.locator(".zuvi-auth-guard.zuvi-auth-checking .zuvi-auth-spinner").count()).toBe(1);
    await page.waitForSelector("#gate-children", { timeout: 8_000 });
    expect(accessTokenSubject(await page.evaluate(() => window.__harness.auth.sessionTokens.get()))).toBe("10001");
    const paths = (await bed.fakes.requests("daemon")).map((r) => `${r.method} ${r.path}`);
    expect(paths).toContain("POST /auth/token");
    await page.close();
  });

  it("finishes a sign-in when the shell's callback arrives, keeping no token in local storage", async () => {
    const page = await shellPage();
    await page.evaluate(() => window.__harness.auth.mount({ slowSignInPolls: true }));
    await page.click(".zuvi-login-btn");
    await page.waitForFunction(() =>
      (window as unknown as { __ZUVI_FAKE_SHELL__: { calls: Array<{ cmd?: string }> } }).__ZUVI_FAKE_SHELL__.calls.some(
        (call) => call.cmd === "desktop_open_url",
      ),
    );
    // The first status poll has been answered "not yet"; the wait now sleeps.
    let state = "";
    await until(async () => {
      state = (await bed.fakes.requests("daemon")).find((r) => r.path === "/auth/status" && r.query.state)?.query.state ?? "";
      return state !== "";
    });
    await bed.fakes.control("daemon", "login", { sessionToken: "session-from-login" });
    // Status polls are a minute apart here: only the callback event can wake the wait.
    await page.evaluate(
      (state) =>
        (window as unknown as { __ZUVI_FAKE_SHELL__: { emit(name: string, payload: unknown): number } }).__ZUVI_FAKE_SHELL__.emit(
          "zuvi://desktop-auth-callback",
          { url: `zuvi://auth/callback?state=${state}`, state },
        ),
      state,
    );
    await page.waitForSelector("#gate-children", { timeout: 5_000 });
    const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }));
    expect(stored).not.toContain("session-from-login");
    const accessToken = await page.evaluate(() => window.__harness.auth.sessionTokens.get());
    expect(accessTokenSubject(accessToken)).toBe("10001");
    expect(stored).not.toContain(accessToken);
    // The daemon keeps the backup of the session token instead.
    const backup = (await bed.fakes.requests("daemon")).find((r) => r.method === "PUT" && r.path === "/auth/desktop-session");
    expect(backup?.body).toEqual({ sessionToken: "session-from-login" });
    await page.close();
  });

  it("a sign-out broadcast from one window signs out another", async () => {
    await bed.fakes.control("daemon", "config", { loggedIn: true });
    const [first, second] = [await shellPage(), await shellPage()];
    for (const page of [first, second]) {
      await page.evaluate(() => {
        window.__harness.auth.sessionTokens.set("held-token", 3600);
        window.__harness.auth.mount();
      });
      expect(await hasChildren(page)).toBe(true);
    }
    await bed.fakes.control("daemon", "requests", undefined, "DELETE");
    await first.evaluate(() => window.__harness.auth.broadcastSignOut());
    await second.waitForSelector(".zuvi-auth-login", { timeout: 10_000 });
    expect(await hasChildren(second)).toBe(false);
    expect(await second.evaluate(() => window.__harness.auth.sessionTokens.get())).toBeNull();
    const deletes = (await bed.fakes.requests("daemon")).filter((r) => r.method === "DELETE" && r.path === "/auth/desktop-session");
    expect(deletes.length).toBeGreaterThanOrEqual(1);
    await first.close();
    await second.close();
  });

  it("a browser popup hands its token to the page that opened it and closes", async () => {
    // Outside the shell the page has no local token to send.
    await bed.fakes.control("daemon", "config", { localToken: "" });
    const opener = await shellPage({ inShell: false });
    await opener.evaluate(() => window.__harness.auth.mount());
    await opener.waitForSelector(".zuvi-auth-login", { timeout: 5_000 });
    // A message the page posts to itself is not a popup's sign-in.
    await opener.evaluate(() =>
      window.postMessage({ type: "zuvi-popup-auth", token: "forged", sessionToken: "x" }, location.origin),
    );
    await opener.waitForTimeout(100);
    expect(await hasChildren(opener)).toBe(false);
    const popupClosed = opener.waitForEvent("popup").then((popup) => popup.waitForEvent("close"));
    await opener.evaluate(() => {
      window.open(`/index.html?gate=1&zuvi_session=popup-session#access_token=popup-token&expires_in=3600`, "zuvi-login");
    });
    await popupClosed;
    await opener.waitForSelector("#gate-children", { timeout: 5_000 });
    expect(await opener.evaluate(() => window.__harness.auth.sessionTokens.get())).toBe("popup-token");
    await opener.close();
  });
});
