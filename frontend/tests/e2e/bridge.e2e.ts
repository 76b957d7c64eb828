import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { presetFakeShell, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "harness", services: ["engine", "daemon"] });

async function openHarness(shellAnswers?: Record<string, unknown>): Promise<Page> {
  const page = await bed.newPage();
  if (shellAnswers) await presetFakeShell(page, shellAnswers);
  await bed.openHarness(page);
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
    const page = await openHarness(bed.serviceShellAnswers({ environment: "dev" }));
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
    const log = await bed.fakes.requests("daemon");
    const preflight = log.find((r) => r.method === "OPTIONS");
    expect(preflight?.headers.origin).toBe(bed.server.url);
    expect(preflight?.headers["access-control-request-headers"]).toContain("x-zuvi-local-token");
    await page.close();
  });

  it("reads a pushed engine event through the stream reader and ledger in the page", async () => {
    const page = await openHarness();
    const engineUrl = bed.fakes.addresses.engine!.url;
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
    await expect.poll(async () => ((await bed.fakes.control("engine", "state")) as { streams: number }).streams).toBeGreaterThan(0);
    await bed.fakes.control("engine", "push", { type: "session.updated", sessionId: "from-test" });
    expect(await received).toEqual([expect.objectContaining({ type: "session.updated", sessionId: "from-test" })]);
    await page.close();
  });
});
