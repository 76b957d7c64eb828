import { describe, expect, it, vi } from "vitest";
import {
  OAUTH_POLL_MS,
  OAuthSignIn,
  type DependencyState,
  type OAuthSignInPorts,
  type OAuthStatus,
  type OAuthView,
} from "../../../../../src/workspace/settings/providers/oauthSignIn";

class CodedError extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
    readonly tovu?: unknown,
  ) {
    super(message);
  }
}

// A scripted engine: each start and status answer is taken from the front of its queue.
function setUp(starts: Array<OAuthStatus | Error>, statuses: OAuthStatus[] = []) {
  const calls: string[] = [];
  const timers: Array<{ run: () => void; ms: number; live: boolean }> = [];
  let dependencyListener: ((state: DependencyState) => void) | null = null;
  const views: OAuthView[] = [];
  const completed = vi.fn();
  const ports: OAuthSignInPorts = {
    start: async () => {
      calls.push("start");
      const next = starts.shift()!;
      if (next instanceof Error) throw next;
      return next;
    },
    status: async () => {
      calls.push("status");
      return statuses.shift() ?? { state: "waiting" };
    },
    cancel: async () => void calls.push("cancel"),
    submitCode: async (_id, code) => void calls.push(`code:${code}`),
    watchDependency: (listener) => {
      dependencyListener = listener;
      return () => {
        dependencyListener = null;
      };
    },
    refreshAccountCaches: () => void calls.push("refresh-caches"),
    setTimer: (run, ms) => {
      const timer = { run, ms, live: true };
      timers.push(timer);
      return timer;
    },
    clearTimer: (handle) => {
      (handle as { live: boolean }).live = false;
    },
  };
  const flow = new OAuthSignIn("anthropic", ports, (v) => views.push(v), completed);
  const fire = async () => {
    const live = timers.filter((t) => t.live);
    expect(live).toHaveLength(1);
    live[0]!.live = false;
    live[0]!.run();
    await vi.waitFor(() => expect(calls.at(-1)).toBe("status"));
    await Promise.resolve();
  };
  return { flow, calls, timers, views, completed, fire, dependency: (s: DependencyState) => dependencyListener?.(s), watching: () => dependencyListener !== null };
}

const waiting = (extra: Partial<OAuthStatus> = {}): OAuthStatus => ({ state: "waiting", verificationUrl: "https://auth.example.com/d", userCode: "AB-12", ...extra });

describe("OAuth sign-in", () => {
  it("polls every 2000 ms while waiting and reloads once completed", async () => {
    const t = setUp([waiting()], [waiting(), { state: "completed" }]);
    await t.flow.start();
    expect(t.flow.current()).toMatchObject({ phase: "waiting", openableUrl: "https://auth.example.com/d", userCode: "AB-12" });
    expect(t.timers.map((x) => x.ms)).toEqual([OAUTH_POLL_MS]);
    await t.fire();
    await t.fire();
    expect(t.completed).toHaveBeenCalledTimes(1);
    expect(t.views.at(-1)).toEqual({ phase: "completed" });
    expect(t.timers.filter((x) => x.live)).toHaveLength(0);
  });

  it("waits for the sign-in runtime and starts by itself once it is ready", async () => {
    const t = setUp([new CodedError(503, "dep.pending", "bun pending", { percent: 40 }), waiting()]);
    await t.flow.start();
    expect(t.flow.current()).toEqual({ phase: "depWaiting", percent: 40 });
    t.dependency({ status: "downloading", percent: 70 });
    expect(t.flow.current()).toEqual({ phase: "depWaiting", percent: 70 });
    t.dependency({ status: "failed" });
    expect(t.flow.current()).toEqual({ phase: "depFailed" });
    t.dependency({ status: "ready" });
    await vi.waitFor(() => expect(t.flow.current().phase).toBe("waiting"));
    expect(t.calls.filter((c) => c === "start")).toHaveLength(2);
    expect(t.watching()).toBe(false);
  });

  it("shows manual-code waits, and an ftp address only as text", async () => {
    const t = setUp([waiting({ needsManualCode: true, verificationUrl: "ftp://files.example.com/x", userCode: "" , instructions: "Paste the code" })]);
    await t.flow.start();
    expect(t.flow.current()).toMatchObject({ phase: "waiting", manual: true, verificationUrl: "ftp://files.example.com/x", openableUrl: null, userCode: null, instructions: "Paste the code" });
    await t.flow.submitCode(" 123 ");
    expect(t.calls).toContain("code:123");
  });

  it("cancel sends one cancel and no status request follows", async () => {
    const t = setUp([waiting()]);
    await t.flow.start();
    await t.flow.cancel();
    await t.flow.cancel();
    expect(t.calls).toEqual(["start", "cancel"]);
    expect(t.timers.filter((x) => x.live)).toHaveLength(0);
    expect(t.flow.current()).toEqual({ phase: "closed" });
  });

  it("drops a poll answer that arrives after the dialog closed", async () => {
    const t = setUp([waiting()], [{ state: "completed" }]);
    await t.flow.start();
    const timer = t.timers[0]!;
    t.flow.close();
    timer.run(); // a timer that fired just as the dialog closed
    await Promise.resolve();
    expect(t.calls).toEqual(["start"]);
    expect(t.completed).not.toHaveBeenCalled();
  });

  it.each<[Error, string, string[]]>([
    [new CodedError(409, "credential.superseded", "superseded"), "error", ["start", "refresh-caches"]],
    [new CodedError(500, "internal", "boom"), "error", ["start"]],
    [new CodedError(503, "dep.failed", "bun failed"), "depFailed", ["start"]],
  ])("a start failing with %s shows %s", async (error, phase, calls) => {
    const t = setUp([error]);
    await t.flow.start();
    expect(t.flow.current().phase).toBe(phase);
    expect(t.calls).toEqual(calls);
  });

  it("shows a failed state with its error and stops polling", async () => {
    const t = setUp([{ state: "failed", error: "denied" }]);
    await t.flow.start();
    expect(t.flow.current()).toEqual({ phase: "failed", message: "denied" });
    expect(t.timers).toHaveLength(0);
  });
});
