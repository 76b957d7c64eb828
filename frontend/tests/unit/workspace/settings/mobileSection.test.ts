// @vitest-environment jsdom
// The mobile section's logic: the sign-in ticket's states with an injected clock and timers,
// direct-connection readiness, the install channel and the router page that may be opened.
import { describe, expect, it } from "vitest";
import { installChannel, installPageUrl, peerToPeerReady, routerPageUrl } from "../../../../src/workspace/settings/mobile/directConnect";
import { createQrLogin, qrLoginPayload, type QrLoginDeps } from "../../../../src/workspace/settings/mobile/qrLogin";

const HOUR = 3600_000;
const NOW = Date.UTC(2026, 11, 16, 12);

/** A ticket service the test answers by hand, and timers it fires itself. */
function harness(overrides: Partial<QrLoginDeps> = {}) {
  let now = NOW;
  const timers: Array<() => void> = [];
  const reads: string[] = [];
  const answers = new Map<string, unknown>();
  let created = 0;
  const deps: Partial<QrLoginDeps> = {
    computerName: async () => "办公室电脑",
    createTicket: async () => ({ ticketId: `t ${++created}`, expiresIn: 60 }),
    readTicket: async (id) => {
      reads.push(id);
      const answer = answers.get(id);
      if (answer instanceof Error) throw answer;
      return answer ?? { status: "new" };
    },
    now: () => now,
    setTimer: (run) => timers.push(run),
    clearTimer: () => {},
    ...overrides,
  };
  const login = createQrLogin(deps);
  return {
    login,
    reads,
    answers,
    advance: (ms: number) => (now += ms),
    /** Fires the pending poll and lets its answer arrive. */
    async tick() {
      timers.shift()?.();
      await new Promise((resolve) => setTimeout(resolve, 0));
    },
  };
}

const httpError = (status: number) => Object.assign(new Error(`HTTP ${status}`), { status });

describe("QR sign-in", () => {
  it("expires a scanned ticket at the first poll past its deadline without asking the cloud", async () => {
    const bed = harness();
    await bed.login.create();
    expect([bed.login.status(), bed.login.payload()]).toEqual(["new", "dadezad://qr-login?t=t%201"]);
    bed.answers.set("t 1", { status: "scanned", deviceName: "小米手机" });
    await bed.tick();
    expect([bed.login.status(), bed.login.deviceName()]).toEqual(["scanned", "小米手机"]);
    bed.advance(61_000);
    await bed.tick();
    expect(bed.login.status()).toBe("expired");
    expect(bed.reads).toEqual(["t 1"]);
  });

  it.each([
    ["confirmed", { status: "confirmed" }, "done"],
    ["consumed", { status: "consumed" }, "done"],
    ["a 404", httpError(404), "expired"],
    ["a 410", httpError(410), "expired"],
    ["a network failure", httpError(0), "new"],
  ])("maps %s to %s", async (_case, answer, status) => {
    const bed = harness();
    await bed.login.create();
    bed.answers.set("t 1", answer);
    await bed.tick();
    expect(bed.login.status()).toBe(status);
  });

  it("drops answers for an older ticket once a new one is made", async () => {
    let release: (value: unknown) => void = () => {};
    const bed = harness();
    await bed.login.create();
    bed.answers.set("t 1", { status: "confirmed" });
    const late = harness({ readTicket: () => new Promise((resolve) => (release = resolve)) });
    await late.login.create();
    const poll = late.tick();
    await late.login.create();
    release({ status: "confirmed" });
    await poll;
    expect([late.login.status(), late.login.ticketId()]).toEqual(["new", "t 2"]);
  });

  it.each([
    [401, "unauth"],
    [403, "unauth"],
    [500, "error"],
  ])("a ticket refused with %s shows %s", async (status, shown) => {
    const bed = harness({ createTicket: async () => Promise.reject(httpError(status)) });
    await bed.login.create();
    expect(bed.login.status()).toBe(shown);
  });

  it("encodes the ticket id in the payload", () => {
    expect(qrLoginPayload("a&b=c")).toBe("dadezad://qr-login?t=a%26b%3Dc");
  });
});

describe("direct connection", () => {
  it.each([
    ["STUN failed with a recent success", { stun: { ok: false }, turn: { ok: true }, webrtc: { lastEstablishedAt: NOW - HOUR } }, false],
    ["a success 25 hours ago without TURN or IPv6", { stun: { ok: true }, webrtc: { lastEstablishedAt: NOW - 25 * HOUR } }, false],
    ["a success 23 hours ago", { stun: { ok: true }, webrtc: { lastEstablishedAt: new Date(NOW - 23 * HOUR).toISOString() } }, true],
    ["TURN ok", { stun: { ok: true }, turn: { ok: true } }, true],
    ["inbound IPv6", { stun: { ok: true }, ipv6: { inbound_reachable: true } }, true],
    ["no success known", { stun: { ok: true } }, false],
  ])("readiness with %s is %s", (_case, diag, ready) => {
    expect(peerToPeerReady(diag, NOW)).toBe(ready);
  });

  it.each([
    [" Production ", "stable"],
    ["PROD", "stable"],
    ["stable", "stable"],
    ["dev", "beta"],
    ["beta", "beta"],
    [undefined, "beta"],
  ])("environment %s installs from the %s channel", (environment, channel) => {
    expect(installChannel(environment)).toBe(channel);
    expect(installPageUrl(environment)).toMatch(new RegExp(`^https://[^/]+/mobile/install\\?channel=${channel}$`));
  });

  it.each([
    ["192.168.1.1", "http://192.168.1.1"],
    ["fe80::1", "http://[fe80::1]"],
    ["router.test", null],
    ["192.168.1.1/evil", null],
    ["256.1.1.1", null],
    ["192.168.1.1@evil.test", null],
    ["javascript:alert(1)", null],
    ["", null],
  ])("opens the router page for %s as %s", (ip, url) => {
    expect(routerPageUrl(ip)).toBe(url);
  });
});
