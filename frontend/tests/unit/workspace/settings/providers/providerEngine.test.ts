// @vitest-environment jsdom
// The providers section's engine calls against the fake engine over HTTP: the OAuth sign-in with
// the runtime dependency, polling and cancel, the disconnect credential rule, and what the
// lists refetch.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { oauthPorts, disconnectProvider, provideSignInDependencyWatch, providerListPorts } from "../../../../../src/workspace/settings/providers/providerEngine";
import { OAUTH_POLL_MS, OAuthSignIn, type DependencyState } from "../../../../../src/workspace/settings/providers/oauthSignIn";
import { openSelection, providers, reloadProviderLists, resetProviderLists } from "../../../../../src/workspace/settings/providers/providerLists";
import { useFakeEngine } from "../../../composer/engineFixture";

const engine = useFakeEngine();
const control = (body: unknown) => engine.fakes().control("engine", "providers", body);
const requests = async () => (await engine.fakes().requests("engine")).map((r) => `${r.method} ${r.path}`).filter((line) => line.includes("/agent/providers") || line.includes("/agent/models"));

beforeEach(() => resetProviderLists());
afterEach(() => vi.useRealTimers());

// Waits on real I/O while timers are faked (vi.waitFor would move the fake clock on).
async function until(check: () => boolean | Promise<boolean>, limitMs = 10_000): Promise<void> {
  const end = Date.now() + limitMs;
  while (!(await check())) {
    if (Date.now() > end) throw new Error("condition not reached");
    await new Promise((resolve) => setImmediate(resolve));
  }
}

describe("OAuth sign-in against the engine", () => {
  it("waits for the sign-in runtime, starts by itself when it is ready, polls every 2000 ms and completes", async () => {
    let dependency: ((state: DependencyState) => void) | null = null;
    const stopWatch = provideSignInDependencyWatch((listener) => ((dependency = listener), () => (dependency = null)));
    await control({ dep: { status: "pending" }, oauth: [{ state: "waiting", verificationUrl: "https://auth.example.com/d", userCode: "ZUVI-1" }, { state: "waiting" }, { state: "completed" }] });
    const completed = vi.fn();
    const flow = new OAuthSignIn("anthropic", oauthPorts(), () => undefined, completed);
    await flow.start();
    expect(flow.current()).toEqual({ phase: "depWaiting", percent: null });
    dependency!({ status: "downloading", percent: 40 });
    expect(flow.current()).toEqual({ phase: "depWaiting", percent: 40 });

    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    await control({ dep: { status: "ready" } });
    dependency!({ status: "ready" });
    await until(() => flow.current().phase === "waiting");
    expect(flow.current()).toMatchObject({ phase: "waiting", userCode: "ZUVI-1", openableUrl: "https://auth.example.com/d" });
    const polls = async () => (await requests()).filter((line) => line.endsWith("/oauth/status")).length;
    await vi.advanceTimersByTimeAsync(OAUTH_POLL_MS - 1);
    expect(await polls()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    await until(async () => (await polls()) === 1);
    await until(() => vi.getTimerCount() === 1);
    await vi.advanceTimersByTimeAsync(OAUTH_POLL_MS);
    await until(() => completed.mock.calls.length === 1);
    expect(await polls()).toBe(2);
    expect(dependency).toBeNull();
    stopWatch();
  });

  it("cancel sends one cancel and no status request follows; an ftp address is never openable", async () => {
    await control({ oauth: [{ state: "waiting", verificationUrl: "ftp://files.example.com/x" }] });
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const flow = new OAuthSignIn("anthropic", oauthPorts(), () => undefined, () => undefined);
    await flow.start();
    expect(flow.current()).toMatchObject({ phase: "waiting", verificationUrl: "ftp://files.example.com/x", openableUrl: null });
    await flow.cancel();
    await vi.advanceTimersByTimeAsync(OAUTH_POLL_MS * 3);
    expect(await requests()).toEqual(["POST /agent/providers/anthropic/oauth/start", "POST /agent/providers/anthropic/oauth/cancel"]);
  });
});

describe("provider lists against the engine", () => {
  it("a disconnect answered 409 superseded refreshes the account caches, reloads and reports the error", async () => {
    await reloadProviderLists(providerListPorts);
    await engine.fakes().control("engine", "requests", undefined, "DELETE");
    await control({ supersedeNext: true });
    await expect(disconnectProvider("openai")).rejects.toMatchObject({ status: 409, code: "credential.superseded" });
    const after = await requests();
    expect(after).toContain("GET /agent/providers/openai/apikey-pool");
    expect(after.filter((line) => line === "GET /agent/providers")).toHaveLength(1);
    await disconnectProvider("openai");
    expect(providers().find((p) => p.id === "openai")?.connected).toBe(false);
  });

  it("refetches an open selection only when the provider list changed", async () => {
    await engine.fakes().control("engine", "composer", { providers: [{ id: "c1", name: "Mine", kind: "custom", connected: true }] });
    await reloadProviderLists(providerListPorts);
    await openSelection(providerListPorts, "c1").catch(() => undefined);
    const rows = providers();
    const selections = async () => (await requests()).filter((line) => line.endsWith("/model-selection")).length;
    await reloadProviderLists(providerListPorts);
    expect(providers()[0]).toBe(rows[0]);
    expect(await selections()).toBe(1);
    await engine.fakes().control("engine", "composer", { providers: [{ id: "c1", name: "Mine", kind: "custom", connected: false }] });
    await reloadProviderLists(providerListPorts);
    expect(await selections()).toBe(2);
  });
});

describe("the sign-in runtime in the dependency store", () => {
  it("reports the runtime's state and percent as the store changes", async () => {
    const { createSignal } = await import("solid-js");
    const { dependencyStoreSeam } = await import("../../../../../src/workspace/settings/sectionSeams");
    const { oauthPorts: ports } = await import("../../../../../src/workspace/settings/providers/providerEngine");
    const [list, setList] = createSignal([{ id: "bun", label: "Bun", state: "downloading", percent: 40 }]);
    const restore = dependencyStoreSeam.fill({ start: () => {}, dependencies: list, lastReadFailed: () => false, reload: () => {}, retry: async () => {} });
    const seen: DependencyState[] = [];
    const stop = ports().watchDependency((state) => seen.push(state));
    setList([{ id: "bun", label: "Bun", state: "pending", percent: -1 }]);
    setList([{ id: "bun", label: "Bun", state: "ready", percent: 100 }]);
    stop();
    setList([{ id: "bun", label: "Bun", state: "failed", percent: -1 }]);
    expect(seen).toEqual([{ status: "downloading", percent: 40 }, { status: "pending", percent: null }, { status: "ready", percent: 100 }]);
    restore();
  });
});
