import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { resetDesktopRuntimeForTests } from "../../../src/foundation/bridge";
import { invalidateDaemonLocalToken } from "../../../src/foundation/daemon";
import {
  AgentApiError,
  agentApi,
  consumePrefetchedLastPage,
  prefetchLastPage,
  setPrefetchClockForTests,
  ownerSubjectKey,
  requestAgentJson,
  setAccessTokenSource,
  setCurrentWorkspace,
} from "../../../src/foundation/engine";
import { startFakeServices, type FakeServices } from "../../support/fakeServices";
import { installFakeShell, type FakeShell } from "../support/fakeShell";

const host = globalThis as unknown as { window?: unknown; __ZUVI_DESKTOP__?: unknown };

function jwt(payload: Record<string, unknown>): string {
  const encode = (value: unknown) => Buffer.from(JSON.stringify(value)).toString("base64url");
  return `${encode({ alg: "none" })}.${encode(payload)}.sig`;
}

let fakes: FakeServices;
let shell: FakeShell | undefined;
let token: string | null = null;
let refreshes = 0;
const tokenListeners = new Set<() => void>();

beforeAll(async () => {
  fakes = await startFakeServices(["engine"]);
});
afterAll(() => fakes?.stop());
beforeEach(async () => {
  host.window = globalThis;
  host.__ZUVI_DESKTOP__ = { engineUrl: fakes.addresses.engine!.url };
  resetDesktopRuntimeForTests();
  invalidateDaemonLocalToken();
  refreshes = 0;
  token = null;
  setAccessTokenSource({
    current: () => token,
    refresh: async () => {
      refreshes += 1;
      token = jwt({ iss: "acct", sub: "42", device_id: "dev-2" });
      for (const listener of tokenListeners) listener();
    },
    subscribe: (listener) => {
      tokenListeners.add(listener);
      return () => tokenListeners.delete(listener);
    },
  });
  await fakes.control("engine", "reset", {});
});
afterEach(() => {
  shell?.remove();
  shell = undefined;
  setCurrentWorkspace(null);
  setAccessTokenSource(null);
  delete host.__ZUVI_DESKTOP__;
  delete host.window;
});

const challenge = (code: string, times: number) => ({
  method: "GET",
  path: "/agent/settings",
  status: 401,
  body: { error: { code, message: "auth" } },
  times,
});

describe("engine request pipeline", () => {
  it("answers token_expired with a fresh local token, then a renewed session, then gives up", async () => {
    const localTokens = ["local-1", "local-2"];
    shell = installFakeShell({ desktop_daemon_local_token: () => localTokens.shift() ?? "local-x" });
    token = jwt({ iss: "acct", sub: "42", device_id: "dev-1" });
    for (const listener of tokenListeners) listener();
    setCurrentWorkspace("  /home/u/my project ");
    await fakes.control("engine", "script", challenge("token_expired", 2));

    expect(await agentApi.getSettings!()).toEqual({ persona: { onboarded: "1" } });
    const log = (await fakes.requests("engine")).map((r) => r.headers);
    expect(log).toHaveLength(3);
    expect(log.map((h) => h["x-zuvi-local-token"])).toEqual(["local-1", "local-2", "local-2"]);
    expect(log[0]).toMatchObject({
      authorization: `Bearer ${jwt({ iss: "acct", sub: "42", device_id: "dev-1" })}`,
      "x-zuvi-friend-owner": "42",
      "x-tovu-workspace": encodeURIComponent("/home/u/my project"),
    });
    expect(log[2]?.authorization).toBe(`Bearer ${token}`);
    expect(refreshes).toBe(1);
    expect(ownerSubjectKey()).toBe(JSON.stringify(["acct", "42", "dev-2"]));
  });

  it("sends a command within the caller's task once the address and the local token are known", async () => {
    shell = installFakeShell({ desktop_daemon_local_token: () => "local-1" });
    await agentApi.getSettings!();
    const command = () => requestAgentJson("/agent/settings", { method: "PUT", body: "{}" });
    const realFetch = globalThis.fetch;
    const started: string[] = [];
    globalThis.fetch = ((input: RequestInfo | URL, init?: RequestInit) => {
      started.push(String(input));
      return realFetch(input, init);
    }) as typeof fetch;
    try {
      const answer = command();
      expect(started).toEqual([`${fakes.addresses.engine!.url}/agent/settings`]);
      await answer;
      // A read keeps its place behind the caller's task, and a token still to be read is awaited.
      const read = agentApi.getSettings!();
      expect(started).toHaveLength(1);
      await read;
      invalidateDaemonLocalToken();
      const later = command();
      expect(started).toHaveLength(2);
      await later;
    } finally {
      globalThis.fetch = realFetch;
    }
    expect((await fakes.requests("engine")).map((r) => r.headers["x-zuvi-local-token"])).toEqual(["local-1", "local-1", "local-1", "local-1"]);
  });

  it("returns a 401 outside the four challenge codes at once", async () => {
    await fakes.control("engine", "script", challenge("forbidden_thing", 5));
    const error = await agentApi.getSettings!().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(AgentApiError);
    expect(error).toMatchObject({ status: 401, code: "forbidden_thing", name: "AgentApiError" });
    expect(await fakes.requests("engine")).toHaveLength(1);
  });

  it("does not renew without a session: two sends at most", async () => {
    await fakes.control("engine", "script", challenge("missing_token", 5));
    await expect(agentApi.getSettings!()).rejects.toMatchObject({ code: "missing_token" });
    expect(await fakes.requests("engine")).toHaveLength(2);
    expect(refreshes).toBe(0);
  });

  it("turns a long non-JSON error body into a 200-character message", async () => {
    const body = "x".repeat(150) + "y".repeat(100);
    await fakes.control("engine", "script", { method: "GET", path: "/agent/models", status: 502, body });
    const error = (await agentApi.listModels!().catch((e: unknown) => e)) as AgentApiError;
    expect([error.status, error.code, error.message]).toEqual([502, "http_502", body.slice(0, 200)]);
  });

  it("sends bodies as JSON and checks the session list it gets back", async () => {
    const created = await agentApi.createSession!("hello", { workspace: "/w", model: "m1" });
    expect(created).toMatchObject({ title: "hello", directory: "/w" });
    const [request] = await fakes.requests("engine");
    expect(request?.body).toEqual({ title: "hello", model: "m1" });
    expect(request?.headers["content-type"]).toBe("application/json");
    expect((await agentApi.listSessions!({ limit: 5 })).sessions).toHaveLength(1);
    await fakes.control("engine", "script", { method: "GET", path: "/agent/sessions", body: { sessions: [{ id: "x" }] } });
    await expect(agentApi.listSessions!()).rejects.toMatchObject({ name: "AgentContractError", message: "session_list_shape" });
  });

  it("makes stored image URLs absolute in answers", async () => {
    const id = "a".repeat(64);
    await fakes.control("engine", "script", {
      method: "GET",
      path: "/agent/x",
      body: { image: { path: "/p.png", assetId: id, url: `/agent/asset/${id}?v=1` } },
    });
    const answer = await requestAgentJson<{ image: { url: string } }>("/agent/x");
    expect(answer.image.url).toBe(`${fakes.addresses.engine!.url}/agent/asset/${id}?v=1`);
  });

  it("waits for the shell's runtime information before the first engine request", async () => {
    let answer!: (value: unknown) => void;
    delete host.__ZUVI_DESKTOP__;
    shell = installFakeShell({
      desktop_runtime_info: () => new Promise((resolve) => (answer = resolve)),
      desktop_daemon_local_token: "local",
    });
    const pending = agentApi.getSettings!();
    await new Promise((resolve) => setTimeout(resolve, 30));
    expect(await fakes.requests("engine")).toEqual([]);
    answer({ engineUrl: fakes.addresses.engine!.url });
    expect(await pending).toEqual({ persona: { onboarded: "1" } });
    expect((await fakes.requests("engine"))[0]?.headers["x-zuvi-local-token"]).toBe("local");
  });

  it("hands out a prefetched last page only while it is fresh", async () => {
    let now = 1_000;
    setPrefetchClockForTests(() => now);
    const session = (await agentApi.createSession!("p")) as { id: string };
    prefetchLastPage(session.id);
    expect(await consumePrefetchedLastPage(session.id)).toMatchObject({ messages: [], busy: false });
    expect(consumePrefetchedLastPage(session.id)).toBeUndefined(); // taken
    prefetchLastPage(session.id);
    now += 6_000;
    expect(consumePrefetchedLastPage(session.id)).toBeUndefined();
    const query = (await fakes.requests("engine")).filter((r) => r.path.endsWith("/messages")).map((r) => r.query);
    expect(query[0]).toEqual({ limit: "30", view: "1" });
    setPrefetchClockForTests(() => Date.now());
  });
});
