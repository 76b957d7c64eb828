// The engine and daemon clients in a real browser inside the (fake) shell, against the fake
// services: CORS preflights, the ticket handshake, the event hub and the daemon stream.
import { describe, expect, it } from "vitest";
import { presetFakeShell, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "harness", services: ["engine", "daemon"] });

describe("service clients in the browser", () => {
  it("opens the engine stream with a daemon ticket for a signed-in owner and delivers pushed events", async () => {
    await bed.fakes.control("engine", "config", { requireTicket: true });
    const page = await bed.newPage();
    await presetFakeShell(page, bed.serviceShellAnswers());
    await bed.openHarness(page);

    const bearer = await page.evaluate(async () => {
      const { bridge, engine } = window.__harness;
      await bridge.initializeDesktopRuntime();
      const payload = btoa(JSON.stringify({ sub: "9001", iss: "acct" })).replace(/=+$/, "");
      const token = `h.${payload}.s`;
      engine.setAccessTokenSource({ current: () => token, refresh: async () => {}, subscribe: () => () => {} });
      const seen: unknown[] = [];
      (window as unknown as { __seen: unknown[] }).__seen = seen;
      engine.subscribeAgentEvents((event) => void seen.push(event));
      engine.retainAgentEventHub();
      return token;
    });
    await page.waitForFunction(() => window.__harness.engine.agentEventHubState() === "open");
    await bed.fakes.control("engine", "push", { type: "session.updated", sessionId: "s-1" });
    await page.waitForFunction(() => (window as unknown as { __seen: unknown[] }).__seen.length === 1);
    expect(await page.evaluate(() => (window as unknown as { __seen: unknown[] }).__seen)).toEqual([
      expect.objectContaining({ type: "session.updated", sessionId: "s-1" }),
    ]);

    const engineLog = await bed.fakes.requests("engine");
    const daemonLog = await bed.fakes.requests("daemon");
    const stream = engineLog.find((r) => r.method === "GET" && r.path === "/agent/events");
    expect(stream?.query.ticket).toMatch(/^ticket-/);
    expect(daemonLog.find((r) => r.method === "POST" && r.path === "/auth/sse-ticket")?.headers["x-zuvi-local-token"]).toBe(
      bed.fakes.addresses.daemon!.localToken,
    );
    // No credential ever travels in a URL.
    for (const request of [...engineLog, ...daemonLog]) {
      expect(request.url).not.toContain(bearer);
      expect(request.url).not.toContain(bed.fakes.addresses.daemon!.localToken);
    }
    await page.evaluate(() => window.__harness.engine.releaseAgentEventHub());
    await bed.fakes.control("engine", "config", { requireTicket: false });
    await page.close();
  });

  it("keeps one daemon stream per window and closes it with the last subscriber", async () => {
    const page = await bed.newPage();
    // The shell names only the daemon here.
    await presetFakeShell(page, { desktop_runtime_info: { daemonUrl: bed.fakes.addresses.daemon!.url } });
    await bed.openHarness(page);
    await page.evaluate(() => {
      const { daemon } = window.__harness;
      const events: unknown[] = [];
      (window as unknown as { __events: unknown[] }).__events = events;
      const stops = [daemon.subscribeDaemonEvents((e) => void events.push(e)), daemon.subscribeDaemonEvents(() => {})];
      (window as unknown as { __stops: Array<() => void> }).__stops = stops;
    });
    await page.waitForFunction(() => (window as unknown as { __events: unknown[] }).__events.length === 1);
    await bed.fakes.control("daemon", "push", { type: "theme.changed", theme: "dark" });
    await page.waitForFunction(() => (window as unknown as { __events: unknown[] }).__events.length === 2);
    expect(((await bed.fakes.control("daemon", "state")) as { streams: number }).streams).toBe(1);
    await page.evaluate(() => (window as unknown as { __stops: Array<() => void> }).__stops.forEach((stop) => stop()));
    await expect.poll(async () => ((await bed.fakes.control("daemon", "state")) as { streams: number }).streams).toBe(0);
    await page.close();
  });
});
