// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  copyFileInShell,
  copyText,
  listenDesktopAuthCallback,
  listenDaemonReady,
  listStoredKeys,
  openUrlWithFallback,
  pickWorkspaceFolder,
  readStoredJson,
  restartLocalServices,
  writeClipboardFiles,
} from "../../../src/foundation/bridge";
import { installFakeShell, type FakeShell } from "../support/fakeShell";

let shell: FakeShell | undefined;
beforeEach(() => {
  window.__ZUVI_DIAGNOSTIC_EVENTS__ = [];
  localStorage.clear();
});
afterEach(() => {
  shell?.remove();
  shell = undefined;
});

describe("restartLocalServices", () => {
  it("asks the engine even after the daemon failed, then reports the daemon's error", async () => {
    shell = installFakeShell({ restart_daemon: new Error("daemon down"), restart_engine: null });
    await expect(restartLocalServices()).rejects.toThrow("daemon down");
    expect(shell.calls.map((c) => c.cmd)).toEqual(["restart_daemon", "restart_engine"]);
  });

  it("reports the engine's error when both fail", async () => {
    shell = installFakeShell({ restart_daemon: new Error("d"), restart_engine: new Error("e") });
    await expect(restartLocalServices()).rejects.toThrow("e");
  });
});

describe("copy results", () => {
  it.each([
    ["not_found: /x", true],
    ["permission denied: not_found:", false],
  ])("an error %j gives notFound %j", async (message, notFound) => {
    shell = installFakeShell({ desktop_fs_copy_file: new Error(message), desktop_clipboard_write_files: new Error(message) });
    expect(await copyFileInShell("a", "b")).toEqual({ ok: false, notFound, error: message });
    expect(await writeClipboardFiles(["a"])).toEqual({ ok: false, notFound, error: message });
  });

  it("returns the byte count of a copied file", async () => {
    shell = installFakeShell({ desktop_fs_copy_file: 42 });
    expect(await copyFileInShell("a", "b")).toEqual({ ok: true, bytes: 42 });
    expect(shell.calls[0]).toEqual({ cmd: "desktop_fs_copy_file", args: { src: "a", dest: "b" } });
  });
});

it("pickWorkspaceFolder records a failure and resolves to no value", async () => {
  shell = installFakeShell({ desktop_pick_workspace_folder: new Error("dialog broke") });
  expect(await pickWorkspaceFolder("/w")).toBeUndefined();
  expect(window.__ZUVI_DIAGNOSTIC_EVENTS__?.[0]?.message).toContain("dialog broke");
});

it("copyText prefers the shell and reports the route", async () => {
  shell = installFakeShell({ desktop_copy_text: null });
  expect(await copyText("hi")).toBe("native");
  shell.remove();
  shell = installFakeShell({ desktop_copy_text: new Error("no clipboard") });
  document.execCommand = () => true;
  expect(await copyText("hi")).toBe("exec");
  expect(document.querySelectorAll("textarea")).toHaveLength(0);
});

describe("openUrlWithFallback", () => {
  it("tries the app first, reports its failure, then the shell", async () => {
    shell = installFakeShell({ desktop_open_url: null });
    const failures: string[] = [];
    const outcome = await openUrlWithFallback("https://x", {
      app: () => ({ ok: false }),
      onAppFailure: (m) => failures.push(m),
    });
    expect(outcome).toBe("system");
    expect(failures).toEqual(["unknown"]);
  });

  it("gives failed for a path the shell could not open, and tries the app last when asked", async () => {
    shell = installFakeShell({ desktop_open_url: new Error("no") });
    expect(await openUrlWithFallback("/tmp/x", { kind: "path" })).toBe("failed");
    const order: string[] = [];
    const outcome = await openUrlWithFallback("https://x", {
      appOrder: "fallback",
      app: () => {
        order.push("app");
        return { ok: true };
      },
    });
    expect(outcome).toBe("app");
    expect(shell.calls.length).toBe(2);
  });
});

describe("shell events", () => {
  it("hands a parked sign-in callback to the same handler after subscribing", async () => {
    shell = installFakeShell({ get_pending_auth_deep_link: { url: "zuvi://auth/callback?x=1", state: "s" } });
    const seen: unknown[] = [];
    await listenDesktopAuthCallback((p) => seen.push(p));
    shell.emit("zuvi://desktop-auth-callback", { url: "u2", state: null });
    expect(seen).toEqual([{ url: "zuvi://auth/callback?x=1", state: "s" }, { url: "u2", state: null }]);
  });

  it("resolves to a no-op unlisten outside the shell and a working one inside", async () => {
    const noop = await listenDaemonReady(() => {});
    expect(() => noop()).not.toThrow();
    shell = installFakeShell();
    const ports: unknown[] = [];
    const unlisten = await listenDaemonReady((p) => ports.push(p));
    shell.emit("zuvi://daemon-ready", { port: 23479 });
    unlisten();
    shell.emit("zuvi://daemon-ready", { port: 1 });
    expect(ports).toEqual([{ port: 23479 }]);
  });
});

describe("storage helpers", () => {
  it("never throw and list distinct keys under the limit", () => {
    for (let i = 0; i < 5; i += 1) localStorage.setItem(`zuvi:k${i}`, "1");
    localStorage.setItem("other", "1");
    localStorage.setItem("zuvi:bad", "{not json");
    expect(readStoredJson("zuvi:bad")).toBeNull();
    expect(listStoredKeys("zuvi:").length).toBe(6);
    expect(listStoredKeys("zuvi:", 2.9)).toHaveLength(2);
    expect(listStoredKeys("zuvi:", -4)).toEqual([]);
    expect(listStoredKeys("zuvi:", Number.NaN)).toHaveLength(6);
  });
});
