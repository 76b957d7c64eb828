import { beforeEach, describe, expect, it, vi } from "vitest";
import type { InstalledApp } from "../../../src/apps/api";
import { fetchUiOpenDeliveries } from "../../../src/apps/cloud/deliveries";
import { createCloudConfigDelivery } from "../../../src/apps/cloud/injector";
import { createSignInGeneration, type CloudSession } from "../../../src/apps/cloud/signInGeneration";
import { createSessionTokenStore } from "../../../src/foundation/auth/sessionTokens";
import { useFakeDaemon } from "../support/fakeDaemon";

const { fakes, daemonLog } = useFakeDaemon();

/** Timers that run only when the test moves the clock; every delay asked for is kept. */
function manualClock() {
  let now = Date.now();
  let next = 0;
  const timers = new Map<number, { at: number; run: () => void }>();
  const delays: number[] = [];
  return {
    delays,
    now: () => now,
    setTimer(run: () => void, ms: number) {
      delays.push(ms);
      timers.set(++next, { at: now + ms, run });
      return next;
    },
    clearTimer: (handle: unknown) => void timers.delete(handle as number),
    advance(ms: number) {
      now += ms;
      for (const [id, timer] of [...timers].sort((a, b) => a[1].at - b[1].at)) {
        if (timer.at > now) continue;
        timers.delete(id);
        timer.run();
      }
    },
  };
}

function manualSession(): CloudSession & { renew(): void; newSession(): void; signOut(): void } {
  let generation = 1;
  let signedIn = true;
  const listeners = new Set<() => void>();
  const move = () => {
    generation += 1;
    for (const listener of [...listeners]) listener();
  };
  return {
    generation: () => generation,
    signedIn: () => signedIn,
    onChange: (listener) => (listeners.add(listener), () => listeners.delete(listener)),
    renew: () => {},
    newSession: move,
    signOut: () => ((signedIn = false), move()),
  };
}

const CLOUD_APP: InstalledApp = { manifest: { id: "notes", services: ["cloud.zuvi.supabase"], ownerUserId: "10001" } };

function setUp() {
  const clock = manualClock();
  const session = manualSession();
  const reloads: HTMLIFrameElement[] = [];
  const delivery = createCloudConfigDelivery({
    session,
    now: clock.now,
    setTimer: clock.setTimer,
    clearTimer: clock.clearTimer,
    fetchUiOpenDeliveries,
    reloadFrame: (frame) => reloads.push(frame),
  });
  const host = new EventTarget() as unknown as Window;
  const origin = `http://notes.localhost:${new URL(fakes().addresses.daemon!.url).port}`;
  function frame(app: InstalledApp = CLOUD_APP) {
    const posted: unknown[] = [];
    const contentWindow = { postMessage: (message: unknown, target: string) => posted.push(target === origin ? message : { wrongOrigin: target }) };
    const element = Object.assign(new EventTarget(), { src: `${origin}/ext/notes/ui/index.html`, contentWindow }) as unknown as HTMLIFrameElement;
    const injector = delivery.attach(element, app, { windowTarget: host });
    return {
      element,
      posted,
      injector,
      ask(type = "zuvi:cloud:requestConfig", from: { source?: unknown; origin?: string } = {}) {
        host.dispatchEvent(Object.assign(new Event("message"), { data: { type }, source: from.source ?? contentWindow, origin: from.origin ?? origin }));
      },
    };
  }
  return { clock, session, reloads, frame };
}

const uiOpenRequests = async () => (await daemonLog()).filter((request) => request.path === "/ext/notes/ui-open");

function answerUiOpen(message: Record<string, unknown>, extra: Record<string, unknown> = {}) {
  const delivery = { serviceId: "cloud.zuvi.supabase", channels: ["zuvi:cloud:config"], message, ...extra };
  return fakes().control("daemon", "apps", { uiOpen: { notes: { body: { ok: true, deliveries: [delivery] } } } });
}

const inSeconds = (clock: { now(): number }, seconds: number) => new Date(clock.now() + seconds * 1000).toISOString();

describe("cloud app configuration", () => {
  beforeEach(() => {
    // Failed fetches are logged; the tests read what the app gets instead.
    const quiet = vi.spyOn(console, "error").mockImplementation(() => {});
    return () => quiet.mockRestore();
  });

  it("shares one request between an app's frames and asks again when the configuration is about to expire", async () => {
    const { clock, frame } = setUp();
    await answerUiOpen({ url: "https://cloud.invalid", cloudIdentity: "u1", expiresAt: inSeconds(clock, 50) });
    const app = frame();
    const preview = frame();
    app.ask();
    preview.ask();
    await vi.waitFor(() => expect(preview.posted).toHaveLength(1));
    const config = { type: "zuvi:cloud:config", url: "https://cloud.invalid", cloudIdentity: "u1", expiresAt: inSeconds(clock, 50), cloudGeneration: 1 };
    expect([app.posted, preview.posted]).toEqual([[config], [config]]);
    expect(await uiOpenRequests()).toHaveLength(1);

    await answerUiOpen({ url: "https://cloud.invalid", cloudIdentity: "u1", expiresAt: inSeconds(clock, 3600) });
    app.ask();
    await vi.waitFor(() => expect(app.posted).toHaveLength(2));
    app.ask("zuvi:cloud:requestConfig");
    expect(app.posted).toHaveLength(3);
    expect(await uiOpenRequests()).toHaveLength(2);
  });

  it("tells the app of a refusal at once and retries at 5, 10, 20, 30 and 30 seconds", async () => {
    const { clock, frame } = setUp();
    await fakes().control("daemon", "script", { method: "POST", path: "/ext/notes/ui-open", status: 403, body: { message: "m" }, times: 10 });
    const app = frame();
    app.ask();
    const refusal = { type: "zuvi:cloud:error", code: "host-error", message: "ui-open failed: m" };
    await vi.waitFor(() => expect(app.posted).toEqual([refusal]));
    for (let attempt = 2; attempt <= 5; attempt += 1) {
      clock.advance(clock.delays.at(-1)!);
      await vi.waitFor(() => expect(clock.delays).toHaveLength(attempt));
    }
    expect(clock.delays).toEqual([5_000, 10_000, 20_000, 30_000, 30_000]);
    expect(await uiOpenRequests()).toHaveLength(5);
  });

  it.each([429, 500])("posts nothing for status %i and retries the same way", async (status) => {
    const { clock, frame } = setUp();
    await fakes().control("daemon", "script", { method: "POST", path: "/ext/notes/ui-open", status, body: { error: "busy" }, times: 10 });
    const app = frame();
    app.ask();
    await vi.waitFor(() => expect(clock.delays).toEqual([5_000]));
    clock.advance(5_000);
    await vi.waitFor(() => expect(clock.delays).toEqual([5_000, 10_000]));
    expect(app.posted).toEqual([]);
  });

  it("answers an app without an owner with the not-logged-in error and asks the daemon nothing", async () => {
    const { frame } = setUp();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const app = frame({ manifest: { id: "notes", cloud: { enabled: true } } });
    app.ask();
    app.ask("zuvi:cloud:requestConfig", { origin: "https://evil.example" });
    app.ask("zuvi:cloud:requestConfig", { source: {} });
    warn.mockRestore();
    expect(app.posted).toEqual([
      { type: "zuvi:cloud:error", code: "not-logged-in", message: "未登录：应用缺少 ownerUserId（通常因未登录时安装），无法获取云端配置" },
    ]);
    expect(frame({ manifest: { id: "plain" } }).injector).toBeUndefined();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(await uiOpenRequests()).toEqual([]);
  });

  it("resets the apps on a new session but not on a renewal, and reloads a frame whose identity changed", async () => {
    const { clock, session, reloads, frame } = setUp();
    await answerUiOpen({ cloudIdentity: "u1", expiresAt: inSeconds(clock, 3600) });
    const app = frame();
    app.ask();
    await vi.waitFor(() => expect(app.posted).toHaveLength(1));
    session.renew();
    expect(app.posted).toHaveLength(1);

    await answerUiOpen({ cloudIdentity: "u1", expiresAt: inSeconds(clock, 7200) });
    session.newSession();
    expect(app.posted[1]).toEqual({ type: "zuvi:cloud:reset", cloudGeneration: 2 });
    await vi.waitFor(() => expect(app.posted).toHaveLength(3));
    expect(app.posted[2]).toMatchObject({ cloudIdentity: "u1", expiresAt: inSeconds(clock, 7200), cloudGeneration: 2 });

    await answerUiOpen({ cloudIdentity: "u2", expiresAt: inSeconds(clock, 7200) });
    session.newSession();
    await vi.waitFor(() => expect(reloads).toEqual([app.element]));
    expect(app.posted).toHaveLength(4); // the reset only
    app.element.dispatchEvent(new Event("load"));
    expect(app.posted[4]).toMatchObject({ type: "zuvi:cloud:config", cloudIdentity: "u2", cloudGeneration: 3 });
    expect(await uiOpenRequests()).toHaveLength(3);
  });
});

describe("sign-in generation", () => {
  const token = (sub: string, n: number) => `h.${Buffer.from(JSON.stringify({ sub, iss: "acct", n })).toString("base64url")}.s`;

  it("moves on a new session, another account or sign-out, never on a renewal", async () => {
    const tokens = createSessionTokenStore({ refreshToken: async () => null, clearCloudAccessTokenCache: () => {}, onAuthExpired: () => {}, setTimer: () => 0, clearTimer: () => {} });
    let desktopSession = "s1";
    const sessionListeners = new Set<() => void>();
    const generation = createSignInGeneration({
      snapshot: () => JSON.stringify([desktopSession, tokens.getSessionSubject(), tokens.get() !== null]),
      signedIn: () => tokens.get() !== null,
      subscribe: (check) => {
        sessionListeners.add(check);
        const off = tokens.onSessionChange(check);
        return () => (off(), sessionListeners.delete(check));
      },
    });
    const step = async (change: () => void) => {
      change();
      for (const listener of sessionListeners) listener();
      await Promise.resolve();
      return generation.generation();
    };
    const seen = [
      await step(() => tokens.set(token("7", 1), 3600)),
      await step(() => tokens.set(token("7", 2), 3600)), // renewal
      await step(() => (desktopSession = "s2")), // the same user signs in again
      await step(() => tokens.set(token("8", 3), 3600)), // another account
      await step(() => tokens.clear()),
    ];
    expect(seen).toEqual([1, 1, 2, 3, 4]);
    expect(generation.signedIn()).toBe(false);
  });
});
