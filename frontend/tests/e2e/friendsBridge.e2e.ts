// The friends bridge client in a real browser inside the (fake) shell, against the fake daemon:
// what each request carries, an account switch during a hung request, and the daemon's refusal
// of a foreign owner.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { presetFakeShell, skipStartupSplash, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "harness", services: ["daemon"], resetDaemonEachTest: true });

/** Signs `id` in at the fake daemon and lets the page take its access token. */
async function signIn(page: Page, id: string): Promise<void> {
  await bed.fakes.control("daemon", "login", { user: { id } });
  await page.evaluate(() => window.__harness.auth.sessionTokens.refresh());
}

async function friendsPage(): Promise<Page> {
  const page = await bed.newPage();
  await presetFakeShell(page, bed.serviceShellAnswers());
  await skipStartupSplash(page);
  await bed.openHarness(page);
  await signIn(page, "10001");
  return page;
}

describe("friends bridge in the browser", () => {
  it("sends each request with the local token and the owner, and no cookie", async () => {
    const page = await friendsPage();
    await page.context().addCookies([{ name: "probe", value: "1", url: bed.serviceUrls().daemonUrl }]);
    const data = await page.evaluate(() => window.__harness.friends.bridge.friendCommand("doctor"));
    expect(data).toEqual({ healthy: true, checks: [] });
    const [logged] = (await bed.fakes.requests("daemon")).filter((r) => r.method === "POST" && r.path === "/frends/command");
    expect(logged!.headers).toMatchObject({ "x-zuvi-local-token": bed.fakes.addresses.daemon!.localToken, "x-zuvi-friend-owner": "10001" });
    expect(logged!.headers).not.toHaveProperty("cookie");
    await page.close();
  });

  it("rejects a hung request at once when the account switches", async () => {
    const page = await friendsPage();
    await bed.fakes.control("daemon", "script", { path: "/frends/reception/jobs", hang: true });
    await page.evaluate(() => {
      const w = window as unknown as { __outcome?: Promise<string> };
      w.__outcome = window.__harness.friends.bridge.friendReception("jobs").then(
        () => "answered",
        (error: { code?: string }) => String(error?.code),
      );
    });
    await bed.fakes.requestsSeen("daemon", "GET", "/frends/reception/jobs");
    const started = Date.now();
    await signIn(page, "10002");
    expect(await page.evaluate(() => (window as unknown as { __outcome: Promise<string> }).__outcome)).toBe("stale_owner_context");
    expect(Date.now() - started).toBeLessThan(3_000);
    await page.close();
  });

  it("the daemon refuses a request for an account other than the signed-in one", async () => {
    const page = await friendsPage();
    const answer = await page.evaluate(
      async ({ daemonUrl, token }) => {
        const response = await fetch(`${daemonUrl}/frends/command`, {
          method: "POST",
          headers: { "Content-Type": "application/json", "X-Zuvi-Local-Token": token, "x-zuvi-friend-owner": "10002" },
          body: JSON.stringify({ operation: "doctor", params: {} }),
        });
        return [response.status, await response.json()];
      },
      { daemonUrl: bed.serviceUrls().daemonUrl, token: bed.fakes.addresses.daemon!.localToken },
    );
    expect(answer).toEqual([403, { ok: false, error: { code: "stale_owner_context" } }]);
    await page.close();
  });
});
