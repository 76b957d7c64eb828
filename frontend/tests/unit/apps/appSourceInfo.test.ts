import { beforeEach, describe, expect, it } from "vitest";
import { hasLocalSource, loadSourceInfo, resetSourceInfoForTests, revealAppSource } from "../../../src/apps/favorites";
import { installFakeShell } from "../support/fakeShell";
import { useFakeDaemon } from "../support/fakeDaemon";

const { fakes, daemonLog } = useFakeDaemon();
beforeEach(() => resetSourceInfoForTests());

const paths = async () => (await daemonLog()).map((request) => `${request.method} ${request.path}`);

describe("app source information", () => {
  it("asks once per app, shares a request in flight and caches nothing for a failure", async () => {
    await Promise.all([loadSourceInfo("notes"), loadSourceInfo("notes"), loadSourceInfo("missing")]);
    await loadSourceInfo("notes");
    expect(hasLocalSource("notes")).toBe(true);
    expect(hasLocalSource("missing")).toBe(false);
    expect((await paths()).sort()).toEqual(["GET /ext/missing/source", "GET /ext/notes/source"]);
  });

  it("opens the source folder through the daemon first, then the system opener", async () => {
    expect(await revealAppSource("notes")).toEqual({ ok: true, via: "daemon" });
    const opened = (await daemonLog()).find((request) => request.path === "/sysapp/open-external");
    expect(opened?.body).toEqual({ action: "default-app", target: "/home/u/src/notes" });

    await fakes().control("daemon", "script", { method: "POST", path: "/sysapp/open-external", status: 500, body: { ok: false, error: "没有可打开的程序" } });
    // Without the shell's opener the daemon's failure is the answer.
    expect(await revealAppSource("notes")).toEqual({ ok: false, error: "没有可打开的程序" });
    const daemon = fakes().addresses.daemon!;
    const shell = installFakeShell({ desktop_runtime_info: { daemonUrl: daemon.url }, desktop_daemon_local_token: daemon.localToken, desktop_open_url: null });
    expect(await revealAppSource("notes")).toEqual({ ok: true, via: "native" });
    expect(shell.calls.find((call) => call.cmd === "desktop_open_url")?.args).toEqual({ url: "/home/u/src/notes" });
    expect(await revealAppSource("missing")).toEqual({ ok: false, error: "未找到该应用的本地源码（仅自己开发的应用可导航到源码）" });
  });
});
