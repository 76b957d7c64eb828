import { readFileSync } from "node:fs";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { FAKE_SHELL_BRIDGE, startFakeServices, type FakeServices } from "../support/fakeServices";
import { launchBrowser, type TestBrowser } from "./support/browser";
import { HARNESS_DIR } from "./globalSetup";
import { serveStatic, type StaticServer } from "./support/static-server";

let server: StaticServer;
let browser: TestBrowser;
let fakes: FakeServices;

beforeAll(async () => {
  server = await serveStatic(HARNESS_DIR);
  browser = await launchBrowser();
  fakes = await startFakeServices(["engine", "daemon", "--origin", server.url]);
});
afterAll(async () => {
  await fakes?.stop();
  await browser?.close();
  await server?.close();
});

async function openHarness(shellAnswers?: Record<string, unknown>): Promise<Page> {
  const page = await browser.context.newPage();
  if (shellAnswers) {
    await page.addInitScript((answers) => {
      (window as unknown as { __ZUVI_FAKE_SHELL_PRESET__: unknown }).__ZUVI_FAKE_SHELL_PRESET__ = { answers };
    }, shellAnswers);
    await page.addInitScript({ content: readFileSync(FAKE_SHELL_BRIDGE, "utf8") });
  }
  await page.goto(`${server.url}/index.html`);
  await page.waitForFunction(() => Boolean(window.__harness));
  return page;
}

describe("desktop bridge in a plain browser", () => {
  it("answers every wrapper with its web fallback", async () => {
    const page = await openHarness();
    const result = await page.evaluate(async () => {
      const { bridge } = window.__harness;
      const restart = await bridge.restartLocalServices().then(
        () => "resolved",
        (error: Error) => error.message,
      );
      return {
        runtime: bridge.isDesktopRuntime(),
        invoke: bridge.invokeDesktop("desktop_runtime_info"),
        clipboard: await bridge.readClipboardFilePaths(),
        openUrl: await bridge.openUrlInShell("https://example.invalid"),
        copyFile: await bridge.copyFileInShell("a", "b"),
        restart,
        token: await window.__harness.localToken.daemonAuthHeaders(),
      };
    });
    expect(result).toEqual({
      runtime: false,
      invoke: null,
      clipboard: [],
      openUrl: false,
      copyFile: { ok: false, notFound: false, error: "desktop runtime unavailable" },
      restart: "当前环境不支持重启本地服务",
      token: {},
    });
    await page.close();
  });
});

describe("desktop bridge inside the shell", () => {
  it("invokes each of the 31 commands by its shell name with the caller's argument object", async () => {
    const answers: Record<string, unknown> = {};
    const page = await openHarness(answers);
    const calls = await page.evaluate(async () => {
      const { bridge } = window.__harness;
      const fake = (window as unknown as { __ZUVI_FAKE_SHELL__: { answers: Record<string, unknown>; calls: unknown[] } })
        .__ZUVI_FAKE_SHELL__;
      for (const command of Object.values(bridge.DESKTOP_COMMANDS)) fake.answers[command] = null;
      fake.answers.desktop_clipboard_file_paths = ["/a"];
      fake.answers.desktop_fs_copy_file = 7;
      // Wrappers first: their argument objects are part of the contract.
      await bridge.openUrlInShell("https://u");
      await bridge.copyTextInShell("t");
      await bridge.readClipboardFilePaths();
      await bridge.pickSaveFilePath("/d/f.txt");
      await bridge.copyFileInShell("/s", "/d");
      await bridge.writeClipboardFiles(["/p"]);
      await bridge.pickWorkspaceFolder("/w");
      await bridge.restartLocalServices();
      await bridge.sendDesktopNotification({ title: "T", subtitle: "S", body: "B", sessionId: "s1", state: "done", tag: "g" });
      const wrapperCalls = fake.calls.length;
      for (const command of Object.values(bridge.DESKTOP_COMMANDS)) await bridge.invokeDesktop(command, { probe: command });
      return { calls: fake.calls, wrapperCalls, keys: Object.keys(bridge.DESKTOP_COMMANDS).length };
    });
    expect(calls.keys).toBe(31);
    expect(calls.calls.slice(0, calls.wrapperCalls)).toEqual([
      { kind: "invoke", cmd: "desktop_open_url", args: { url: "https://u" } },
      { kind: "invoke", cmd: "desktop_copy_text", args: { text: "t" } },
      { kind: "invoke", cmd: "desktop_clipboard_file_paths", args: null },
      { kind: "invoke", cmd: "desktop_fs_dialog", args: { mode: "save-file", defaultPath: "/d/f.txt" } },
      { kind: "invoke", cmd: "desktop_fs_copy_file", args: { src: "/s", dest: "/d" } },
      { kind: "invoke", cmd: "desktop_clipboard_write_files", args: { paths: ["/p"] } },
      { kind: "invoke", cmd: "desktop_pick_workspace_folder", args: { current: "/w" } },
      { kind: "invoke", cmd: "restart_daemon", args: null },
      { kind: "invoke", cmd: "restart_engine", args: null },
      {
        kind: "invoke",
        cmd: "desktop_notify",
        args: { title: "T", subtitle: "S", body: "B", sessionId: "s1", state: "done", tag: "g" },
      },
    ]);
    const names = (calls.calls.slice(calls.wrapperCalls) as Array<{ cmd: string }>).map((c) => c.cmd);
    expect(names).toHaveLength(31);
    expect(new Set(names).size).toBe(31);
    expect(names).toContain("get_pending_auth_deep_link");
    await page.close();
  });

  it("takes service URLs from the shell and sends the daemon token only to the loopback daemon", async () => {
    const daemonUrl = fakes.addresses.daemon!.url;
    const page = await openHarness({
      desktop_runtime_info: { daemonUrl, engineUrl: fakes.addresses.engine!.url, environment: "dev" },
      desktop_daemon_local_token: fakes.addresses.daemon!.localToken,
    });
    const result = await page.evaluate(async () => {
      const { bridge, localToken } = window.__harness;
      await bridge.initializeDesktopRuntime();
      const statusUrl = bridge.daemonUrl("/auth/status");
      const bare = await fetch(statusUrl);
      const headers = await localToken.daemonAuthHeaders(statusUrl);
      const authed = await fetch(statusUrl, { headers });
      return {
        bare: [bare.status, await bare.json()],
        authed: [authed.status, await authed.json()],
        remote: await localToken.daemonAuthHeaders("https://daemon.example/auth/status"),
      };
    });
    expect(result.bare).toEqual([401, { error: "local_auth_required", message: "local token required" }]);
    expect(result.authed).toEqual([200, { logged_in: false }]);
    expect(result.remote).toEqual({});
    const log = await fakes.requests("daemon");
    const preflight = log.find((r) => r.method === "OPTIONS");
    expect(preflight?.headers.origin).toBe(server.url);
    expect(preflight?.headers["access-control-request-headers"]).toContain("x-zuvi-local-token");
    await page.close();
  });

  it("reads a pushed engine event through the stream reader and ledger in the page", async () => {
    const page = await openHarness();
    const engineUrl = fakes.addresses.engine!.url;
    const received = page.evaluate(async (url) => {
      const { sse } = window.__harness;
      const seen: unknown[] = [];
      const ledger = sse.createEventLedger({
        scope: "engine",
        sinks: [{ id: "probe", idempotent: true, apply: (frame) => void seen.push(frame.data) }],
      });
      const controller = new AbortController();
      const response = await fetch(`${url}/agent/events`, { signal: controller.signal });
      const reader = response.body!.getReader();
      ledger.beginConnection();
      while (seen.length === 0) {
        const { value, done } = await reader.read();
        if (done) break;
        await ledger.feedChunk(value);
      }
      controller.abort();
      return seen;
    }, engineUrl);
    // Push once the page's stream is registered.
    for (let i = 0; i < 50; i += 1) {
      const state = (await fakes.control("engine", "state")) as { streams: number };
      if (state.streams > 0) break;
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    await fakes.control("engine", "push", { type: "session.updated", sessionId: "from-test" });
    expect(await received).toEqual([expect.objectContaining({ type: "session.updated", sessionId: "from-test" })]);
    await page.close();
  });
});
