// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  adoptDaemonPort,
  adoptEnginePort,
  agentBaseUrl,
  daemonUrl,
  initializeDesktopRuntime,
  isLoopbackHostname,
  resetDesktopRuntimeForTests,
  whenDesktopRuntimeKnown,
  zuviServerUrl,
} from "../../../src/foundation/bridge";
import { installFakeShell, type FakeShell } from "../support/fakeShell";

let shell: FakeShell | undefined;
beforeEach(() => {
  delete window.__ZUVI_DESKTOP__;
  resetDesktopRuntimeForTests();
});
afterEach(() => shell?.remove());

describe("service URL adoption", () => {
  it.each([
    [0, null],
    [65536, null],
    [1.5, null],
    [23479, "http://127.0.0.1:23479"],
    ["", null],
    ["   ", null],
    ["ftp://127.0.0.1:1", null],
    ["23479", null],
    ["  HTTP://127.0.0.1:23479/// ", "HTTP://127.0.0.1:23479"],
    ["  https://localhost/// ", "https://localhost"],
    [null, null],
  ])("adoptDaemonPort(%j) gives %j", (input, expected) => {
    window.__ZUVI_DESKTOP__ = { daemonUrl: "http://127.0.0.1:23478" };
    expect(adoptDaemonPort(input)).toBe(expected);
    expect(window.__ZUVI_DESKTOP__?.daemonUrl).toBe(expected ?? "http://127.0.0.1:23478");
  });

  it("takes a non-loopback URL only when the shell's runtime information named that host", async () => {
    expect(adoptDaemonPort("  https://h/// ")).toBeNull();
    expect(adoptEnginePort("https://engine.example")).toBeNull();
    shell = installFakeShell({ desktop_runtime_info: { daemonUrl: "https://h", engineUrl: "" } });
    await initializeDesktopRuntime();
    expect(adoptDaemonPort("  https://h/// ")).toBe("https://h");
    expect(adoptEnginePort("https://h")).toBeNull();
  });

  it("creates the runtime record when it is missing", () => {
    expect(adoptEnginePort(5300)).toBe("http://127.0.0.1:5300");
    expect(agentBaseUrl()).toBe("http://127.0.0.1:5300");
  });
});

it.each([
  ["127.0.0.1", true],
  ["127.1.22.255", true],
  ["LOCALHOST", true],
  [" app.localhost ", true],
  ["::1", true],
  ["[::1]", true],
  ["127.0.0.1.evil.com", false],
  ["127.0.0", false],
  ["127.0.0.1234", false],
  ["localhost.evil.com", false],
  ["", false],
  ["10.0.0.1", false],
])("isLoopbackHostname(%j) is %j", (host, expected) => {
  expect(isLoopbackHostname(host)).toBe(expected);
});

describe("initializeDesktopRuntime", () => {
  it("leaves the record untouched when every URL in the answer is empty", async () => {
    window.__ZUVI_DESKTOP__ = { daemonUrl: "http://127.0.0.1:1", custom: 1 };
    shell = installFakeShell({ desktop_runtime_info: { daemonUrl: " ", engineUrl: "", environment: "dev" } });
    await initializeDesktopRuntime();
    expect(window.__ZUVI_DESKTOP__).toEqual({ daemonUrl: "http://127.0.0.1:1", custom: 1 });
  });

  it("merges present values and keeps the rest", async () => {
    window.__ZUVI_DESKTOP__ = { daemonUrl: "http://127.0.0.1:1", custom: 1 };
    shell = installFakeShell({
      desktop_runtime_info: { engineUrl: "http://127.0.0.1:5232/", daemonUrl: null, appVersion: "1.2.3" },
    });
    await initializeDesktopRuntime();
    expect(window.__ZUVI_DESKTOP__).toEqual({
      daemonUrl: "http://127.0.0.1:1",
      engineUrl: "http://127.0.0.1:5232/",
      appVersion: "1.2.3",
      custom: 1,
    });
    expect(agentBaseUrl()).toBe("http://127.0.0.1:5232");
    expect(daemonUrl("ext/events")).toBe("http://127.0.0.1:1/ext/events");
  });

  it("never rejects, records the failure and releases waiters", async () => {
    shell = installFakeShell({ desktop_runtime_info: new Error("boom") });
    const known = whenDesktopRuntimeKnown();
    await initializeDesktopRuntime();
    await known;
    const ring = window.__ZUVI_DIAGNOSTIC_EVENTS__ ?? [];
    expect(ring.at(-1)?.message).toContain("boom");
  });
});

it("joins bases and paths", () => {
  window.__ZUVI_DESKTOP__ = { zuviServerBaseUrl: " https://server.example// " };
  expect(zuviServerUrl()).toBe("https://server.example");
  expect(zuviServerUrl("api")).toBe("https://server.example/api");
  expect(zuviServerUrl("/api")).toBe("https://server.example/api");
  delete window.__ZUVI_DESKTOP__;
  expect(daemonUrl("/health")).toBe("http://127.0.0.1:23478/health");
  expect(agentBaseUrl()).toBe("http://127.0.0.1:5231");
});
