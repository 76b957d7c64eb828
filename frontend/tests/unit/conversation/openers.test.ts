// The link chain against the fake daemon (real HTTP) and a fake shell bridge.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { resetDesktopRuntimeForTests } from "../../../src/foundation/bridge";
import { invalidateDaemonLocalToken } from "../../../src/foundation/daemon";
import { resetToastsForTests, toastList } from "../../../src/foundation/ui/toast";
import { registerRunnableOpenHost, runnableOpenRequest } from "../../../src/conversation/links/executables";
import { openPathWithFeedback } from "../../../src/conversation/links/feedback";
import { openFileChange, openMailto, openPath, openUrl } from "../../../src/conversation/links/openers";
import { startFakeServices, type FakeServices } from "../../support/fakeServices";
import { installFakeShell, type FakeShell } from "../support/fakeShell";

const host = globalThis as unknown as { window?: unknown; open?: unknown; __ZUVI_DIAGNOSTIC_EVENTS__?: unknown };

let fakes: FakeServices;
let shell: FakeShell;
let browserOpen: ReturnType<typeof vi.fn>;
let consoleLines: unknown[][];

beforeAll(async () => {
  fakes = await startFakeServices(["daemon"]);
});
afterAll(() => fakes?.stop());

function useShell(answers: Record<string, unknown> = {}) {
  shell?.remove();
  shell = installFakeShell({
    desktop_runtime_info: { daemonUrl: fakes.addresses.daemon!.url },
    desktop_daemon_local_token: fakes.addresses.daemon!.localToken,
    desktop_open_url: null,
    ...answers,
  });
}

beforeEach(async () => {
  host.window = globalThis;
  browserOpen = vi.fn(() => null);
  host.open = browserOpen;
  resetDesktopRuntimeForTests();
  invalidateDaemonLocalToken();
  resetToastsForTests();
  delete host.__ZUVI_DIAGNOSTIC_EVENTS__;
  consoleLines = [];
  for (const level of ["info", "warn", "log", "error"] as const) {
    vi.spyOn(console, level).mockImplementation((...args: unknown[]) => void consoleLines.push(args));
  }
  await fakes.control("daemon", "reset", {});
  useShell();
});
afterEach(() => {
  vi.restoreAllMocks();
  shell?.remove();
  delete host.window;
  delete host.open;
});

const daemonCalls = async () =>
  (await fakes.requests("daemon")).filter((r) => r.path.startsWith("/sysapp/")).map((r) => [r.path, r.body]);
const shellOpens = () => shell.calls.filter((c) => c.cmd === "desktop_open_url").map((c) => c.args?.url);
const outcomeLines = () => consoleLines.filter((line) => line[0] === "[link-chain] outcome").map((line) => line[1]);

describe("openPath", () => {
  it.each([
    // [path, line, endLine, body sent to the daemon]
    ["src/x.ts:42", undefined, undefined, { path: "src/x.ts", line: 42 }],
    ["foo:12", undefined, undefined, { path: "foo:12" }],
    ["a/b.ts:3-9", undefined, undefined, { path: "a/b.ts", line: 3 }],
    ["a/b.ts:3", 8, undefined, { path: "a/b.ts", line: 8 }],
    ["a/b.ts", 5, 9, { path: "a/b.ts", line: 5, endLine: 9 }],
    ["a/b.ts", 5, 5, { path: "a/b.ts", line: 5 }],
    ["a/b.ts", 0, 9, { path: "a/b.ts" }],
  ])("%j (line %j, end %j) asks the daemon with %j", async (path, line, endLine, body) => {
    expect(await openPath(path, line, endLine)).toBe("app");
    expect(await daemonCalls()).toEqual([["/sysapp/open", body]]);
    expect(shellOpens()).toEqual([]);
    expect(outcomeLines()).toEqual([{ kind: "path", target: body.path, outcome: "app" }]);
  });

  it("reports a file the daemon does not find as missing, and never hands it to the system", async () => {
    await fakes.control("daemon", "script", {
      method: "POST", path: "/sysapp/open", status: 404, times: 1,
      body: { ok: false, code: "not_found", error: "no such file" },
    });
    expect(await openPathWithFeedback("src/gone.ts:7")).toBe("missing");
    expect(toastList().map((t) => [t.level, t.text])).toEqual([["warning", "找不到文件：src/gone.ts"]]);
    expect(shellOpens()).toEqual([]);
  });

  it("falls back to the shell's opener only, never a browser window", async () => {
    await fakes.control("daemon", "script", { method: "POST", path: "/sysapp/open", status: 200, times: 2, body: { ok: false, error: "no editor" } });
    expect(await openPathWithFeedback("/home/u/a.md")).toBe("system");
    expect(toastList().at(-1)?.text).toBe("App 打开失败，已用系统默认打开");
    expect(consoleLines).toContainEqual(["[link-chain] App 链失败，回退系统打开", { target: "/home/u/a.md", reason: "no editor" }]);

    useShell({ desktop_open_url: new Error("no such local file: /home/u/a.md") });
    expect(await openPathWithFeedback("/home/u/a.md")).toBe("failed");
    expect(toastList().at(-1)?.text).toBe("无法打开：/home/u/a.md");
    expect(shellOpens()).toEqual(["/home/u/a.md"]);
    expect(browserOpen).not.toHaveBeenCalled();
    expect(outcomeLines().at(-1)).toEqual({ kind: "path", target: "/home/u/a.md", outcome: "dead" });
  });

  it("asks before opening a runnable file; declining sends nothing anywhere", async () => {
    const removeHost = registerRunnableOpenHost();
    try {
      const declined = openPathWithFeedback("scripts/run.sh");
      await vi.waitFor(() => expect(runnableOpenRequest()?.path).toBe("scripts/run.sh"));
      runnableOpenRequest()!.answer(false);
      expect(await declined).toBe("declined");
      expect(await daemonCalls()).toEqual([]);
      expect(shell.calls.filter((c) => c.cmd !== "desktop_runtime_info")).toEqual([]);
      expect(toastList()).toEqual([]);

      const accepted = openPath("scripts/run.sh");
      await vi.waitFor(() => expect(runnableOpenRequest()).not.toBeNull());
      runnableOpenRequest()!.answer(true);
      expect(await accepted).toBe("app");
      expect(await daemonCalls()).toEqual([["/sysapp/open", { path: "scripts/run.sh" }]]);
    } finally {
      removeHost();
    }
    // With nobody to ask, a runnable file is not opened.
    expect(await openPath("setup.exe")).toBe("declined");
  });
});

describe("openUrl", () => {
  it("dispatches the open-url intent to the daemon first", async () => {
    expect(await openUrl("https://example.com/docs")).toBe("app");
    expect(await daemonCalls()).toEqual([
      ["/sysapp/intent/dispatch", { type: "open-url", payload: { url: "https://example.com/docs" } }],
    ]);
    expect(outcomeLines()).toEqual([{ kind: "url", target: "https://example.com/docs", outcome: "app" }]);
  });

  it("hands on only http and https; other schemes fail without calling anything", async () => {
    for (const link of ["javascript:alert(1)", "JaVaScRiPt:alert(1)", "data:text/html,<b>x</b>", "file:///etc/passwd", "mailto:a@b.c"]) {
      expect(await openUrl(link)).toBe("failed");
    }
    expect(await daemonCalls()).toEqual([]);
    expect(shell.calls).toEqual([]);
    expect(browserOpen).not.toHaveBeenCalled();
  });

  it("keeps a link's token out of the console and the diagnostic ring all along the chain", async () => {
    const link = "https://cdn.example.com/asset.png?X-Signature=s3cret&token=s3cret#s3cret";
    await fakes.control("daemon", "script", {
      method: "POST", path: "/sysapp/intent/dispatch", status: 502, times: 1, body: { ok: false, error: `cannot open ${link}` },
    });
    useShell({ desktop_open_url: new Error(`打开系统浏览器失败: not a valid web address: ${link}`) });
    expect(await openUrl(link)).toBe("failed"); // the browser step gets no window either
    expect(browserOpen).toHaveBeenCalledTimes(1);
    expect(outcomeLines()).toEqual([{ kind: "url", target: "https://cdn.example.com/asset.png", outcome: "dead" }]);
    const written = JSON.stringify([consoleLines, host.__ZUVI_DIAGNOSTIC_EVENTS__]);
    expect(written).toContain("https://cdn.example.com/asset.png");
    expect(written).not.toContain("s3cret");
  });
});

describe("openFileChange and openMailto", () => {
  it("registers the change, then shows its diff; a failing step opens the file with the system", async () => {
    const change = { path: "src/a.ts", additions: 3, deletions: 1 };
    expect(await openFileChange(change)).toBe("app");
    expect(await daemonCalls()).toEqual([
      ["/sysapp/file-changes", change],
      ["/sysapp/intent/dispatch", { type: "show-diff", payload: { path: "src/a.ts" } }],
    ]);

    await fakes.control("daemon", "requests", undefined, "DELETE");
    await fakes.control("daemon", "script", { method: "POST", path: "/sysapp/file-changes", status: 500, times: 1, body: {} });
    expect(await openFileChange(change)).toBe("system");
    expect((await daemonCalls()).map(([path]) => path)).toEqual(["/sysapp/file-changes"]);
    expect(consoleLines).toContainEqual(["[link-chain] App 链失败，回退系统打开", { target: "src/a.ts", reason: "HTTP 500" }]);
    expect(shellOpens()).toEqual(["src/a.ts"]);
  });

  it("opens mail links with the system and nothing else", async () => {
    expect(await openMailto("mailto:team@example.com?subject=hi")).toBe("system");
    expect(shellOpens()).toEqual(["mailto:team@example.com?subject=hi"]);
    expect(outcomeLines()).toEqual([{ kind: "mailto", target: "mailto:team@example.com", outcome: "system" }]);
    expect(await openMailto("https://example.com")).toBe("failed");
    expect(shellOpens()).toHaveLength(1);
  });
});
